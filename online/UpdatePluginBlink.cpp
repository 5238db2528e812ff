/*
 * Drives the plugin button's caption from the timer. Each tick after the first swaps the caption
 * between the fixed text and a file stem cut to 18 characters plus "...".
 */
#include "UpdatePluginBlink.h"

#include "UpdateView.h"

#include <QTimer>

UpdatePluginBlink::UpdatePluginBlink(UpdateView &view, QTimer &timer, UpdateTexts texts)
    : view_(view), timer_(timer), texts_(texts)
{
}

QString UpdatePluginBlink::FileStem(const QString &address)
{
    // With no "/", lastIndexOf gives -1 and the whole address is kept. For example,
    // "a/b/name.v2.zip" gives "name".
    QString stem = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = stem.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem.truncate(dot);
    return stem;
}

void UpdatePluginBlink::TimerTimer()
{
    if (!firstTickDone_) {
        timer_.stop();
        firstTickDone_ = true;
        return;
    }
    if (view_.updatePluginCaption() == texts_.updateThisPlugin)
        view_.setUpdatePluginCaption(FileStem(view_.updatePluginHint()).left(18) + QStringLiteral("..."));
    else
        view_.setUpdatePluginCaption(texts_.updateThisPlugin);
}
