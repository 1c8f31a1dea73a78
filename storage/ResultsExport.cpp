/*
 * Builds the results export as tab-separated text, with one column per role and strategy, and
 * proposes a file name for it. It then runs the export command: ask for a path, recompute
 * frequencies if the tables are short, and write the file. The full text is built before writing
 * begins.
 */
#include "ResultsExport.h"

#include "Errors.h"
#include "FileAccess.h"
#include "FileTypes.h"
#include "GameCore.h"
#include "Globals.h"
#include "Numbers.h"
#include "UiServices.h"

QString ResultsText(const GameCore& game)
{
    // A RoleCount of 0 or below still yields one role's columns; role names appear in labels only
    // when there are two roles.
    const int32_t roles = game.RoleCount > 1 ? 2 : 1;
    const bool withRole = game.RoleCount > 1;
    QString text = QStringLiteral("Generation");
    for (int32_t r = 0; r < roles; ++r)
        for (int32_t s = 0; s < game.StrategyCount; ++s)
            text += u'\t' + game.MakeStrategyLabel(r, s, withRole);

    const Array2D<double>* tables[2] = {&game.Frequency1, &game.Frequency2};
    QString row;
    for (int32_t p = 0; p <= game.PlotPoints; ++p) {
        // Computed in 64 bits so large values cannot overflow: point 3000 at 1000000 generations
        // per point gives 3000000000.
        row = QString::number(qint64(p) * qint64(game.GenPerPoint));
        for (int32_t r = 0; r < roles; ++r)
            for (int32_t s = 0; s < game.StrategyCount; ++s)
                row += u'\t' + numberToText((*tables[r])(p, s));
        // The break goes before each row, which separates it from the header or the previous row.
        text += u'\n';
        text += row;
    }
    return text;
}

QString ProposedResultsName(const QString& windowTitle, const QString& gameFile)
{
    const QString base = gameFile.isEmpty() ? windowTitle : Globals::DocumentName(gameFile);
    return Globals::SuggestedFileName(base, FileTypes::ApplicationText().Extensions);
}

bool FileExportResultsByMenu(GameCore& game, const QString& windowTitle, QWidget* parent)
{
    const FileType& type = FileTypes::ApplicationText();
    UiServices::FileRequest request;
    request.title = QStringLiteral("Export Results");
    request.nameFilter = type.dialogFilter();
    request.defaultSuffix = type.defaultSuffix();
    request.suggestedName = ProposedResultsName(windowTitle, game.GameFile);
    request.parent = parent;
    const QString path = UiServices::instance().saveFileName(request);
    if (path.isEmpty())
        return false;
    // Reported as anything else that reaches the application unhandled; a
    // file that cannot be written is named with its reason.
    return guardedValue(QString::fromLatin1(kUnhandledLabel), false, [&] {
        // Recomputation runs inside the guard, so any failure there is reported like a failed
        // write.
        if (game.FrequenciesShort()) {
            UiServices::instance().beep();
            game.RecalculateFrequencies();
        }
        noticingLeftovers([&] { return writeWholeFile(path, ResultsText(game).toUtf8()); });
        return true;
    });
}
