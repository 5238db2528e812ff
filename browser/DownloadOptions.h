#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// What a browser may fetch and run, as a set of 17 options whose engine
// values are the DLCTL flags.
enum TDownloadControlOption : int {
    DLCTL_DLIMAGES = 0,
    DLCTL_VIDEOS,
    DLCTL_BGSOUNDS,
    DLCTL_NO_SCRIPTS,
    DLCTL_NO_JAVA,
    DLCTL_NO_RUNACTIVEXCTLS,
    DLCTL_NO_DLACTIVEXCTLS,
    DLCTL_DOWNLOADONLY,
    DLCTL_NO_FRAMEDOWNLOAD,
    DLCTL_RESYNCHRONIZE,
    DLCTL_PRAGMA_NO_CACHE,
    DLCTL_NO_BEHAVIORS,
    DLCTL_NO_METACHARSET,
    DLCTL_URL_ENCODING_DISABLE_UTF8,
    DLCTL_URL_ENCODING_ENABLE_UTF8,
    DLCTL_OFFLINEIFNOTCONNECTED,
    DLCTL_SILENT,
};

constexpr int DownloadControlOptionCount = 17;

// Engine flag value per option ordinal.
extern const std::array<std::int32_t, DownloadControlOptionCount> DownloadFlagValues;

// A set of options: bit i stands for the option of ordinal i.
class TDownloadControlOptions {
public:
    constexpr TDownloadControlOptions() = default;
    constexpr TDownloadControlOptions(std::initializer_list<TDownloadControlOption> options)
    {
        for (auto o : options)
            bits_ |= 1u << o;
    }
    static constexpr TDownloadControlOptions fromBits(std::uint32_t bits)
    {
        TDownloadControlOptions s;
        s.bits_ = bits & ((1u << DownloadControlOptionCount) - 1);
        return s;
    }
    constexpr std::uint32_t bits() const { return bits_; }
    constexpr bool contains(TDownloadControlOption o) const { return bits_ & (1u << o); }
    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr TDownloadControlOptions &add(TDownloadControlOption o) { bits_ |= 1u << o; return *this; }
    constexpr TDownloadControlOptions &remove(TDownloadControlOption o) { bits_ &= ~(1u << o); return *this; }
    constexpr bool operator==(const TDownloadControlOptions &) const = default;

private:
    std::uint32_t bits_ = 0;
};

// The engine value of a set: the sum of the flags of its options, in
// ascending ordinal order (they are distinct powers of two).
std::int32_t DownloadOptionValueOf(TDownloadControlOptions options);
