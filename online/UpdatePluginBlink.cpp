#include "UpdatePluginBlink.h"

#include "app/VintraCore.h"

const QString UpdatePluginBlink::Caption = QStringLiteral("Update this plugin?");

UpdatePluginBlink::UpdatePluginBlink(VintraCore &core) : core_(core) {}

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
        core_.Timer.stop();
        firstTickDone_ = true;
        return;
    }
    FormState &state = core_.state;
    if (state.updatePluginCaption() == Caption)
        state.setUpdatePluginCaption(FileStem(state.updatePluginHint()).left(18) + QStringLiteral("..."));
    else
        state.setUpdatePluginCaption(Caption);
}
