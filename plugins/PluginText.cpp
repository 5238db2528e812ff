/*
 * Copies template texts into QString; a null text gives an empty string, and a length the template
 * reports for its last text is used instead of stopping at the first zero.
 */
#include "PluginText.h"

QString PluginText(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

QString PluginText(const char16_t *text, const TPlugin &plugin)
{
    if (!text)
        return {};
    if (IPluginDetails *details = plugin.Details()) {
        const std::int32_t length = details->LastTextLength();
        if (length >= 0)
            return QString::fromUtf16(text, length);
    }
    return QString::fromUtf16(text);
}

QString PluginFailure(const TPlugin &plugin)
{
    IPluginDetails *details = plugin.Details();
    return details ? PluginText(details->LastFailure()) : QString();
}
