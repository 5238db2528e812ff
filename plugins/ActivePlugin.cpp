/*
 * Holds the active template and copies its zero-terminated UTF-16 texts.
 */
#include "ActivePlugin.h"

std::unique_ptr<TPlugin> ActivePlugin;

QString PluginText(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}
