#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/HostBridge.h"

namespace services {

// A host bridge for tests that records every request. Addresses go through the same check as on
// a device (CheckExternalUrl): accepted ones land in `openedUrls`, refused ones in `refusedUrls`.
class FakeHostBridge : public HostBridge {
public:
    struct Pattern {
        std::vector<std::int64_t> durations;
        int repeat;
        bool operator==(const Pattern&) const = default;
    };

    bool hasVibrator = true;

    std::vector<std::int64_t> vibrations;
    std::vector<Pattern> patterns;
    int cancels = 0;
    std::vector<std::string> openedUrls;
    std::vector<std::string> refusedUrls;
    int quits = 0;

    void Vibrate(std::int64_t milliseconds) override { vibrations.push_back(milliseconds); }
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override {
        patterns.push_back({pattern, repeat});
    }
    void CancelVibration() override { ++cancels; }
    bool HasVibrator() const override { return hasVibrator; }
    bool OpenUrl(const std::string& url) override;
    void Quit() override { ++quits; }
};

}  // namespace services
