/*
 * Exports the canvas's picture as a PNG file chosen in a save dialog, or puts it on the clipboard.
 * The whole picture is encoded in memory before writeWholeFile runs.
 */
#include "PlotPicture.h"

#include "FileTypes.h"
#include "FileWriting.h"
#include "GamePlotCanvas.h"
#include "GlobalsWidgets.h"
#include "UiServices.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>

QString suggestedPlotFileName(const QString& cleanTitle)
{
    return Globals::SuggestedFileName(cleanTitle, FileTypes::ApplicationPng().Extensions);
}

FileIdentity writePngFile(const QImage& picture, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode throws before any file is touched.
    if (!picture.save(&buffer, "PNG"))
        throw FileError::notWritten(path, QStringLiteral("The picture could not be encoded as PNG."));
    return writeWholeFile(path, bytes);
}

bool FileExportPlot(QWidget* window, GamePlotCanvas& plot)
{
    UiServices::FileRequest request;
    request.title = QStringLiteral("Export Plot");
    request.nameFilter = FileTypes::ApplicationPng().dialogFilter();
    request.defaultSuffix = FileTypes::ApplicationPng().defaultSuffix();
    // Without a window the suggestion starts from an empty title.
    request.suggestedName = suggestedPlotFileName(window ? Globals::GetWindowTitle(window) : QString());
    request.parent = window;
    const QString path = UiServices::instance().saveFileName(request);
    // An empty path is a cancelled dialog; the command still counts as handled.
    if (path.isEmpty())
        return true;
    // Reported as anything else that reaches the application unhandled: a
    // file that cannot be written is named with its reason.
    guardUnhandled([&] { noticingLeftovers([&] { return writePngFile(plot.ReturnPicture(), path); }); });
    return true;
}

bool EditCopyPlot(GamePlotCanvas& plot)
{
    QGuiApplication::clipboard()->setImage(plot.ReturnPicture());
    return true;
}
