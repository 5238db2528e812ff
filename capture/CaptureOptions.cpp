/*
 * Turns RunSettings into a one-line JSON object and reads it back. Reading starts from the values
 * already in settings, applies a key only when its JSON type matches, and clamps each number to
 * the range its setter or qBound allows.
 */
#include "CaptureOptions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Names in the journal's files: never rename.
constexpr auto WantsEmailKey = "wantsEmail";
constexpr auto AutoTurnKey = "autoTurn";
constexpr auto DelayKey = "delaySeconds";
constexpr auto PageDeadlineKey = "pageDeadlineSeconds";
constexpr auto PageRetriesKey = "pageRetries";
constexpr auto DetailAtOnceKey = "detailPagesAtOnce";
constexpr auto DetailPerSiteKey = "detailPagesPerSite";
constexpr auto WithoutNewRowsKey = "pagesWithoutNewRows";
}

QByteArray RunSettingsText(const RunSettings &settings)
{
    const CaptureOptions &o = settings.options;
    const QJsonObject object{{QLatin1String(WantsEmailKey), settings.wantsEmail},
                             {QLatin1String(AutoTurnKey), o.autoTurn},
                             {QLatin1String(DelayKey), o.delaySeconds},
                             {QLatin1String(PageDeadlineKey), o.pageDeadlineSeconds},
                             {QLatin1String(PageRetriesKey), o.pageRetries},
                             {QLatin1String(DetailAtOnceKey), o.detailPagesAtOnce},
                             {QLatin1String(DetailPerSiteKey), o.detailPagesPerSite},
                             {QLatin1String(WithoutNewRowsKey), o.pagesWithoutNewRows}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ReadRunSettings(const QByteArray &text, RunSettings &settings)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Invalid JSON, an empty text or a top-level array returns false and leaves settings
    // unchanged.
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    const auto number = [&](const char *key, int fallback) {
        const QJsonValue v = object.value(QLatin1String(key));
        // A missing key, or a value of another type such as the string "5", keeps the fallback.
        return v.isDouble() ? v.toInt(fallback) : fallback;
    };
    const auto flag = [&](const char *key, bool fallback) {
        const QJsonValue v = object.value(QLatin1String(key));
        // Only JSON true or false count: 1 or "true" keep the fallback.
        return v.isBool() ? v.toBool() : fallback;
    };
    CaptureOptions &o = settings.options;
    settings.wantsEmail = flag(WantsEmailKey, settings.wantsEmail);
    o.autoTurn = flag(AutoTurnKey, o.autoTurn);
    // Clamped to the range 0 to 60, so 90 becomes 60 and -3 becomes 0.
    o.setDelaySeconds(number(DelayKey, o.delaySeconds));
    o.pageDeadlineSeconds = qBound(1, number(PageDeadlineKey, o.pageDeadlineSeconds), 3600);
    o.pageRetries = qBound(0, number(PageRetriesKey, o.pageRetries), 10);
    // The at-once value is clamped to 1..8 before the per-site value is clamped to 1..atOnce, so
    // {"detailPagesAtOnce":3, "detailPagesPerSite":5} reads as 3 and 3.
    o.setDetailPages(number(DetailAtOnceKey, o.detailPagesAtOnce), number(DetailPerSiteKey, o.detailPagesPerSite));
    // A negative value becomes 0, which the capture treats as no limit.
    o.pagesWithoutNewRows = qMax(0, number(WithoutNewRowsKey, o.pagesWithoutNewRows));
    return true;
}
