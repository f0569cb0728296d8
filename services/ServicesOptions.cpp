/*
 * Registers the command-line options whose callbacks fill a ServicesOverrides while the parser
 * runs. Nothing is written for an option that is not given, so its field stays empty and the
 * file's value stands. The advertisement flags can only switch a kind off; none of them switches
 * on what the file has turned off.
 */
#include "services/ServicesOptions.h"

#include <CLI/CLI.hpp>

#include <string>

#include "services/ServicesConfig.h"

namespace services {

namespace {
// The same ceiling as the configuration file's.
constexpr float kMaxSeconds = 600;
}  // namespace

// The callbacks keep references into `out`, so it must stay alive and in place until the parser
// has finished.
void AddServicesOptions(CLI::App& cli, ServicesOverrides& out) {
    const std::string group = "Local services";
    cli.add_flag_callback(
           "--no-ads", [&out] { out.banner = out.appOpen = out.interstitial = out.rewarded = false; },
           "no advertisement is available")
        ->group(group);
    cli.add_flag_callback("--no-banner", [&out] { out.banner = false; }, "no banner")->group(group);
    cli.add_flag_callback("--no-app-open", [&out] { out.appOpen = false; }, "no app-open advertisement")
        ->group(group);
    cli.add_flag_callback("--no-interstitials", [&out] { out.interstitial = false; }, "no interstitials")
        ->group(group);
    cli.add_flag_callback("--no-rewarded", [&out] { out.rewarded = false; }, "no rewarded videos")
        ->group(group);

    // `target` is bound to a field of `out`, so the stored callback remains valid after this
    // helper and its captures are gone.
    const auto seconds = [&](const char* name, std::optional<float>& target, const char* help) {
        cli.add_option_function<float>(
               name, [&target](const float& v) { target = v; }, help)
            ->type_name("S")
            ->check(CLI::Range(0.0f, kMaxSeconds))
            ->group(group);
    };
    seconds("--ads-startup", out.startupSeconds, "seconds until the advertising service has started");
    seconds("--ad-close-delay", out.closeDelaySeconds,
            "seconds before a full-screen advertisement can be closed");
    seconds("--rewarded-length", out.rewardedSeconds, "seconds a rewarded video lasts");
    // The membership check admits just two words, so anything other than "ok" here is "fail".
    cli.add_option_function<std::string>(
           "--sign-in", [&out](const std::string& v) { out.signInSucceeds = v == "ok"; },
           "the answer of the game-services sign-in")
        ->type_name("ok|fail")
        ->check(CLI::IsMember({"ok", "fail"}))
        ->group(group);
    seconds("--sign-in-delay", out.signInSeconds, "seconds until the sign-in answers");
}

}  // namespace services
