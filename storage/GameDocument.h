#pragma once
// The game document (".kvg"): a big-endian record of one game, opening with
// its format version as a double. No magic number, no lengths, no checksum.
// The writer always writes version 0.31; the reader also reads 0.2 and 0.3,
// whose mutation blocks differ.
//
// A text longer than its 255-byte field, or a mutation generation beyond 16
// bits, is written cut at a UTF-8 character boundary (or clamped), and a
// trailer after the mutation block keeps the full values. Readers of the
// plain format ignore bytes after the last field; a game that needs no
// trailer is written exactly as in the plain format.

#include "Array.h"
#include "FileIdentity.h"
#include "MutationObject.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class GameCore;

// Every field that the document holds, detached from any window.
struct GameDocument {
    int32_t RoleCount = 1;
    int32_t StrategyCount = 2;
    bool Related = false;
    double Relatedness = 0.0;
    double Baseline = 0.0;
    bool PlotAreas = false;
    int32_t GenPerPoint = 1;
    std::array<QString, 2> RoleName;
    std::array<QString, 6> StrategyName1;
    std::array<int32_t, 6> StrategyColorNum1{};
    std::array<double, 6> Proportions1{};
    std::array<QString, 6> StrategyName2;
    std::array<int32_t, 6> StrategyColorNum2{};
    std::array<double, 6> Proportions2{};
    std::array<QString, 6> Variable;
    std::array<QString, 6> VariableDef;
    std::array<double, 6> VariableVal{};
    Array2D<QString> MatrixText1;
    Array2D<QString> MatrixText2;
    bool MinFrequencyUsed = false;
    double MinFrequency = 0.0;
    QString GameNotes;
    MutationObject Mutation;
};

namespace GameDocumentFormat {
// The versions whose mutation blocks the reader knows, compared bit for bit.
inline constexpr uint64_t kVersion02 = 0x3FC999999999999AULL;
inline constexpr uint64_t kVersion03 = 0x3FD3333333333333ULL;
inline constexpr uint64_t kVersion031 = 0x3FD3D70A3D70A3D7ULL;
inline constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;
} // namespace GameDocumentFormat

GameDocument documentFromGame(const GameCore& game);

QByteArray encodeGameDocument(const GameDocument& document);

// Reads a whole document into a copy of seed: the fields that the document
// does not hold keep the seed's values. DamagedFileError for a document that
// is truncated or holds what no game can (a game type that is none of the
// seven, generations per point of 0 or below, a negative variable bound, a
// colour number outside the colour table, a mutation in use of a strategy or
// role that the game does not have).
GameDocument decodeGameDocument(const QByteArray& bytes, const GameDocument& seed);

// Puts a read document into the game in the reader's fixed order (game type
// after the variables and before the formulas, the mutation after it), then
// refreshes the window through the game's hooks.
void applyGameDocument(GameCore& game, const GameDocument& document);

// Writes the game to path atomically (writeWholeFile) and returns the
// identity of the file written. FileError when it cannot be written; the old
// file then stays as it was.
FileIdentity FileSaveGame(const GameCore& game, const QString& path);

// Save: writes the game over the file that it last read or wrote at its
// GameFile, or as a new file where nothing is there now (writeOverFile), and
// returns the identity of the file written. FileError, with nothing written,
// where something else is at the name, or the file there changed since.
FileIdentity FileSaveGameAgain(const GameCore& game);

// Replaces the game by the document at path, refreshes its window and keeps
// the identity of the file read. The whole file is read and checked first:
// FileError or DamagedFileError leaves the game untouched. again: the file
// that the window read or last wrote at path, for Revert (see readWholeFile).
void FileReadGame(GameCore& game, const QString& path, const FileIdentity* again = nullptr);
