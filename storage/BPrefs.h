#pragma once
// The preferences: one dictionary, loaded from the file "Kelvane Prefs" in
// the user's configuration folder on first use and written back only by
// Save (once, at quit). A file that cannot be read counts as empty; it stays
// on disk untouched until the next Save replaces it.
//
// The file: "BPrefs", a 16-bit version (256), a flag byte (0x80: the body is
// enciphered; written 0), then one dictionary record to the end of the file.

#include "BDictionary.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

// One preferences file and its dictionary. The module functions below use one
// store for the whole program; tests make their own over a file of theirs.
class PrefsStore {
public:
    explicit PrefsStore(QString filePath) : m_path(std::move(filePath)) {}

    const QString& filePath() const { return m_path; }
    bool isLoaded() const { return m_prefs.has_value(); }
    // Reads the file once; later calls do nothing.
    void load();

    // The value under key; OutOfBoundsError when none is stored (callers ask
    // HasKey first).
    BValue value(const BValue& key);
    void setValue(const BValue& key, const BValue& value);
    bool hasKey(const BValue& key);
    void remove(const BValue& key);
    const BDict& dictionary();

    // Stores "app_vers" and writes the whole store atomically, creating the
    // folder when needed. FileError when it cannot be written; the old file
    // then stays as it was.
    void save();

private:
    QString m_path;
    std::optional<BDict> m_prefs;
};

namespace BPrefs {

// The program's store, over PrefsFile().
PrefsStore& Store();

BValue Value(const BValue& key);
void Value(const BValue& key, const BValue& value);
bool HasKey(const BValue& key);
void Remove(const BValue& key);
void Save();

// The window state record of a window: its content area's place and size,
// title, background and full-screen state. In the storage_widgets library.
QByteArray SerializeWindow(const QWidget* window);
// Applies a record made by SerializeWindow; a buffer that holds no record,
// or a damaged one, changes nothing.
void DeserializeWindow(QWidget* window, const QByteArray& record);

// "Kelvane Prefs" in the application's configuration folder.
QString PrefsFile();
int32_t AppVersionCode();
// The packing of "app_vers": the minor number twice, the third number not
// at all; each value added, not masked.
int32_t AppVersionCode(int32_t major, int32_t minor, int32_t stage, int32_t nonRelease);
// The password of the enciphered body form.
QByteArray GenerateKey();

// The whole file: the dictionary it holds, or an empty one when it cannot be
// read as preferences.
BDict DecodeFile(const QByteArray& bytes);
// Header and plain body. Throws NilObjectError for a dictionary that cannot be
// held by the record's 32-bit offsets.
QByteArray EncodeFile(const BDict& prefs);

inline constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

} // namespace BPrefs
