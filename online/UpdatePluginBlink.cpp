#include "UpdatePluginBlink.h"

#include "state/FormState.h"
#include "state/MessageTexts.h"

#include <QTimer>

const QString &UpdatePluginBlink::Caption = sUpdateThisPlugin;

UpdatePluginBlink::UpdatePluginBlink(FormState &state, QTimer &timer) : state_(state), timer_(timer) {}

QString UpdatePluginBlink::FileStem(const QString &address)
{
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
    FormState &state = state_;
    if (state.updatePluginCaption() == Caption)
        state.setUpdatePluginCaption(FileStem(state.updatePluginHint()).left(18) + QStringLiteral("..."));
    else
        state.setUpdatePluginCaption(Caption);
}
