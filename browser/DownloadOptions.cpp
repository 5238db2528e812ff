/*
 * Turns an option set into the engine's flag value by summing the flag of each option the set
 * holds.
 */
#include "DownloadOptions.h"

const std::array<std::int32_t, DownloadControlOptionCount> DownloadFlagValues = {
    0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000,
    0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x40000000,
};

std::int32_t DownloadOptionValueOf(TDownloadControlOptions options)
{
    std::int32_t value = 0;
    if (options.isEmpty())
        return value;
    // For example, {DLCTL_DLIMAGES, DLCTL_SILENT} gives 0x10 + 0x40000000 = 0x40000010.
    for (int ordinal = 0; ordinal < DownloadControlOptionCount; ++ordinal)
        if (options.contains(static_cast<TDownloadControlOption>(ordinal)))
            value += DownloadFlagValues[ordinal];
    return value;
}
