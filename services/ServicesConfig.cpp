/*
 * Builds a ServicesConfig from complete defaults and overwrites only the values that pass their
 * checks. Load fetches the text and hands it to Parse, which gives the "ads" and "gameServices"
 * objects to one reading function each. Both pull members through a shared Reader that records
 * complaints in the caller's ContentErrors, so one run over the file can report many mistakes.
 * Command-line overrides are a separate last step: ApplyTo must run on a config that is already
 * loaded, because loading starts again from the defaults.
 */
#include "services/ServicesConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "engine/content/Assets.h"
#include "engine/content/Json.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "services/GameServices.h"

namespace services {

namespace {

using engine::ContentErrors;
using engine::Json;
using engine::JsonDocument;

// Longest delay a file or the command line may ask for; longer would look like a hang.
constexpr float kMaxSeconds = 600;

// Reads values out of the parsed file, reporting each bad one with its line and path.
class Reader {
public:
    // Both are kept by reference, so the document and the error list must outlive the reader.
    Reader(const JsonDocument& doc, ContentErrors& errors) : doc(doc), errors(errors) {}

    void Error(const std::string& path, const std::string& message) {
        errors.Add(doc.File(), doc.LineOf(path), path, message);
    }

    // The member as an object, or null (reported when present and not an object).
    const Json* Object(const Json& parent, const std::string& path, const char* key) {
        auto it = parent.find(key);
        if (it == parent.end())
            return nullptr;
        if (!it->is_object()) {
            Error(JsonDocument::Child(path, key), "expected an object");
            return nullptr;
        }
        return &*it;
    }

    void Bool(const Json& parent, const std::string& path, const char* key, bool& out) {
        auto it = parent.find(key);
        if (it == parent.end())
            return;
        if (!it->is_boolean()) {
            Error(JsonDocument::Child(path, key), "expected true or false");
            return;
        }
        out = it->get<bool>();
    }

    // Absent or bad input leaves `out` alone, so it keeps its default. Both ends of the range are
    // accepted: 0 and 600 pass, while -1 and 600.5 are reported.
    void Seconds(const Json& parent, const std::string& path, const char* key, float& out) {
        auto it = parent.find(key);
        if (it == parent.end())
            return;
        // The type test comes first so that get<double>() is asked only of a number, and the range
        // is tested before the value is narrowed to float.
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 ||
            it->get<double>() > kMaxSeconds) {
            Error(JsonDocument::Child(path, key), "expected a number of seconds from 0 to " +
                                                      std::to_string(int(kMaxSeconds)) + ", got " +
                                                      it->dump());
            return;
        }
        out = it->get<float>();
    }

    // Unlike the readers above, absence is an error here. It is reported at the parent's path, as
    // the member has no place of its own in the file. The result tells whether `out` was filled.
    bool String(const Json& parent, const std::string& path, const char* key, std::string& out) {
        auto it = parent.find(key);
        if (it == parent.end()) {
            Error(path, "missing \"" + std::string(key) + "\"");
            return false;
        }
        if (!it->is_string() || it->get<std::string>().empty()) {
            Error(JsonDocument::Child(path, key), "expected a text that is not empty");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

    // Reports members of `object` that the format does not know (most often a typing slip).
    void OnlyKeys(const Json& object, const std::string& path,
                  std::initializer_list<std::string_view> known) {
        // This only reports. With "baner" in place of "banner", the slip is named here and the
        // real key, being absent, keeps its default.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                Error(JsonDocument::Child(path, it.key()), "unknown key \"" + it.key() + "\"");
        }
    }

private:
    const JsonDocument& doc;
    ContentErrors& errors;
};

void ReadAds(Reader& r, const Json& ads, AdsConfig& out) {
    const std::string path = "ads";
    r.OnlyKeys(ads, path,
               {"available", "startupSeconds", "closeDelaySeconds", "rewardedSeconds", "houseAds"});
    if (const Json* available = r.Object(ads, path, "available")) {
        const std::string p = JsonDocument::Child(path, "available");
        r.OnlyKeys(*available, p, {"banner", "appOpen", "interstitial", "rewarded"});
        r.Bool(*available, p, "banner", out.banner);
        r.Bool(*available, p, "appOpen", out.appOpen);
        r.Bool(*available, p, "interstitial", out.interstitial);
        r.Bool(*available, p, "rewarded", out.rewarded);
    }
    r.Seconds(ads, path, "startupSeconds", out.startupSeconds);
    r.Seconds(ads, path, "closeDelaySeconds", out.closeDelaySeconds);
    r.Seconds(ads, path, "rewardedSeconds", out.rewardedSeconds);

    auto list = ads.find("houseAds");
    if (list == ads.end())
        return;
    const std::string listPath = JsonDocument::Child(path, "houseAds");
    if (!list->is_array()) {
        r.Error(listPath, "expected a list of house advertisements");
        return;
    }
    const std::vector<std::string> sprites = engine::Sprite::ListNames();
    // Good entries are gathered apart, so the defaults in `out` stay whole until it is known that
    // something can replace them.
    std::vector<HouseAd> read;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        const std::string p = JsonDocument::Child(listPath, i);
        if (!entry.is_object()) {
            r.Error(p, "expected an object with \"sprite\", \"title\" and \"text\"");
            continue;
        }
        r.OnlyKeys(entry, p, {"sprite", "title", "text"});
        HouseAd ad;
        bool ok = r.String(entry, p, "sprite", ad.sprite);
        // The read stands to the left of && so that it runs even after an earlier failure; an
        // entry {} then yields three errors in one pass instead of one.
        ok = r.String(entry, p, "title", ad.title) && ok;
        ok = r.String(entry, p, "text", ad.text) && ok;
        // The name is looked up only when all three texts were read, so a missing sprite is not
        // reported a second time as an unknown one.
        if (ok && std::find(sprites.begin(), sprites.end(), ad.sprite) == sprites.end()) {
            r.Error(JsonDocument::Child(p, "sprite"), "no sprite named \"" + ad.sprite + "\"");
            ok = false;
        }
        if (ok)
            read.push_back(std::move(ad));
    }
    // An empty list, or one whose entries were all refused, keeps the default advertisement, so
    // the list is never left empty. With three entries and one refused, the other two replace the
    // default.
    if (!read.empty())
        out.houseAds = std::move(read);
}

void ReadGameServices(Reader& r, const Json& games, GameServicesConfig& out) {
    const std::string path = "gameServices";
    r.OnlyKeys(games, path, {"signIn", "leaderboards"});
    if (const Json* signIn = r.Object(games, path, "signIn")) {
        const std::string p = JsonDocument::Child(path, "signIn");
        r.OnlyKeys(*signIn, p, {"succeeds", "delaySeconds"});
        r.Bool(*signIn, p, "succeeds", out.signInSucceeds);
        r.Seconds(*signIn, p, "delaySeconds", out.signInSeconds);
    }

    auto list = games.find("leaderboards");
    if (list == games.end())
        return;
    const std::string listPath = JsonDocument::Child(path, "leaderboards");
    if (!list->is_array()) {
        r.Error(listPath, "expected a list of leaderboards");
        return;
    }
    std::vector<LeaderboardConfig> read;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        const std::string p = JsonDocument::Child(listPath, i);
        if (!entry.is_object()) {
            r.Error(p, "expected an object with \"name\" and \"title\"");
            continue;
        }
        r.OnlyKeys(entry, p, {"name", "title"});
        LeaderboardConfig board;
        bool ok = r.String(entry, p, "name", board.name);
        ok = r.String(entry, p, "title", board.title) && ok;
        if (!ok)
            continue;
        // Names must be unique within the list. The first entry wins; a later one with the same
        // name is reported and dropped, whatever its title.
        if (std::any_of(read.begin(), read.end(), [&](const auto& b) { return b.name == board.name; })) {
            r.Error(JsonDocument::Child(p, "name"), "leaderboard \"" + board.name + "\" is listed twice");
            continue;
        }
        read.push_back(std::move(board));
    }
    // The game submits to both of its leaderboards; one left out is put back with its default.
    for (const auto& fallback : ServicesConfig::Defaults().gameServices.leaderboards) {
        // Only names are compared, so an authored title survives. A file that lists just the stage
        // board ends up with that one first and the best-score board after it, which is also the
        // order of display. An empty list gets both, with two errors.
        if (std::none_of(read.begin(), read.end(), [&](const auto& b) { return b.name == fallback.name; })) {
            r.Error(listPath, "the leaderboard \"" + fallback.name + "\" is missing; using its default");
            read.push_back(fallback);
        }
    }
    // No test for an empty list is needed, unlike for the house advertisements: the loop above has
    // made sure that both default boards are present. Boards with further names are kept too.
    out.leaderboards = std::move(read);
}

}  // namespace

// Fills in only the lists; the switches and delays come from the member initializers of the
// structs. ReadGameServices also takes its fallback boards from here, so a board added here
// becomes one that each authored list must contain.
ServicesConfig ServicesConfig::Defaults() {
    ServicesConfig config;
    config.ads.houseAds = {
        {"knife_02", "THE CHOPPER", "Unlock it in the knife collection."},
    };
    config.gameServices.leaderboards = {
        {kBestScoreLeaderboard, "BEST SCORE"},
        {kStageLeaderboard, "STAGE"},
    };
    return config;
}

ServicesConfig ServicesConfig::Parse(const std::string& file, const std::string& text,
                                     ContentErrors& errors) {
    ServicesConfig config = Defaults();
    JsonDocument doc;
    // Text that cannot be parsed has no root to read, so the untouched defaults are the result.
    if (!doc.Parse(file, text, errors))
        return config;
    Reader r(doc, errors);
    const Json& root = doc.Root();
    if (!root.is_object()) {
        r.Error("", "expected an object with \"ads\" and \"gameServices\"");
        return config;
    }
    r.OnlyKeys(root, "", {"ads", "gameServices"});
    if (const Json* ads = r.Object(root, "", "ads"))
        ReadAds(r, *ads, config.ads);
    if (const Json* games = r.Object(root, "", "gameServices"))
        ReadGameServices(r, *games, config.gameServices);
    return config;
}

ServicesConfig ServicesConfig::Load(const std::string& file, ContentErrors& errors) {
    std::string text;
    if (!engine::Content::Read(file, text)) {
        // Nothing was read, so there is no line or path to name; 0 and an empty path stand in for
        // them.
        errors.Add(file, 0, "", "cannot read the services configuration; using the defaults");
        return Defaults();
    }
    return Parse(file, text, errors);
}

ServicesConfig ServicesConfig::Load(const std::string& file) {
    // This list ends with the call. A caller that wants to examine the errors uses the other
    // overload.
    ContentErrors errors;
    return Load(file, errors);
}

// Each test asks whether the option was given, not what it holds: --no-banner stores false, and
// that false still gets through. Seconds are copied without a range check, as the option parser
// has already limited them.
void ServicesOverrides::ApplyTo(ServicesConfig& config) const {
    AdsConfig& ads = config.ads;
    if (banner)
        ads.banner = *banner;
    if (appOpen)
        ads.appOpen = *appOpen;
    if (interstitial)
        ads.interstitial = *interstitial;
    if (rewarded)
        ads.rewarded = *rewarded;
    if (startupSeconds)
        ads.startupSeconds = *startupSeconds;
    if (closeDelaySeconds)
        ads.closeDelaySeconds = *closeDelaySeconds;
    if (rewardedSeconds)
        ads.rewardedSeconds = *rewardedSeconds;
    if (signInSucceeds)
        config.gameServices.signInSucceeds = *signInSucceeds;
    if (signInSeconds)
        config.gameServices.signInSeconds = *signInSeconds;
}

}  // namespace services
