/*
 * Sorts requested addresses by the outcome of the real address check, recording the caller's text
 * unchanged.
 */
#include "services/FakeHostBridge.h"

#include "services/ExternalUrl.h"

namespace services {

bool FakeHostBridge::OpenUrl(const std::string& url) {
    const UrlCheck check = CheckExternalUrl(url);
    (check.ok ? openedUrls : refusedUrls).push_back(url);
    return check.ok;
}

}  // namespace services
