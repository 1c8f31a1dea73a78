#include "PlotPicture.h"

#include "FileTypes.h"
#include "GamePlotCanvas.h"
#include "GlobalsWidgets.h"
#include "UiServices.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

QString suggestedPlotFileName(const QString& cleanTitle)
{
    QString name = cleanTitle;
    name.replace(u'/', u'-').replace(u'\\', u'-');
    return name + FileTypes::ApplicationPng().Extensions;
}

QString writePngFile(const QImage& picture, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!picture.save(&file, "PNG")) {
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("The picture could not be encoded as PNG.");
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

bool FileExportPlot(QWidget* window, GamePlotCanvas& plot)
{
    UiServices::FileRequest request;
    request.title = QStringLiteral("Export Plot");
    request.nameFilter = FileTypes::ApplicationPng().dialogFilter();
    request.defaultSuffix = FileTypes::ApplicationPng().defaultSuffix();
    request.suggestedName = suggestedPlotFileName(window ? Globals::GetWindowTitle(window) : QString());
    request.parent = window;
    const QString path = UiServices::instance().saveFileName(request);
    if (path.isEmpty())
        return true;
    const QString failure = writePngFile(plot.ReturnPicture(), path);
    if (!failure.isEmpty())
        UiServices::instance().messageBox(
            QStringLiteral("The plot could not be saved as \u201C") + QDir::toNativeSeparators(path)
                + QStringLiteral("\u201D.\n") + failure,
            window);
    return true;
}

bool EditCopyPlot(GamePlotCanvas& plot)
{
    QGuiApplication::clipboard()->setImage(plot.ReturnPicture());
    return true;
}
