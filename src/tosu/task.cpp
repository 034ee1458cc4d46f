/*
 * Builds the PowerShell texts that register and run a scheduled task for tosu, and decides when to
 * register it. The texts nest: the action script is encoded into the task's arguments, those are
 * quoted into the registration script, and that is encoded again into the elevation command.
 * ensure_tosu_task runs this chain through a Scheduler and records the result in the tosu_json
 * settings. With the Scheduler that machine_scheduler returns, it ends up false.
 */
#include "tosu/task.h"

#include "platform/text.h"
#include "shell/helpers.h"
#include "tosu/settings.h"

namespace tosu {

namespace fs = std::filesystem;

namespace {

// Escapes only; the callers write the single quotes around the result.
std::string quoted(const fs::path& p) { return shell::ps_quote(platform::utf8_lossy(p.string())); }

class NoScheduler final : public Scheduler {
  public:
    bool run_schtasks(std::string_view, std::string_view, std::string_view) override {
        return false;
    }
    void run_elevated_powershell(const std::string&) override {}
    std::optional<std::string> query_xml() override { return std::nullopt; }
};

// UTF-16LE bytes read back as text, an odd last byte taken with a zero high byte.
bool utf16le_holds(const std::string& bytes, std::u16string_view needle) {
    std::u16string units;
    // Pairs start at byte 0, so text is found only at even offsets. The low byte comes first: 63
    // 00 becomes 0x0063, 'c'.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return units.find(needle) != std::u16string::npos;
}

}  // namespace

Scheduler& machine_scheduler() {
    // Made on the first call and kept until the program exits, so the returned reference stays
    // valid.
    static NoScheduler none;
    return none;
}

// Goes through code points to UTF-16LE bytes, then to base64: "A" becomes 41 00 and then "QQA=".
std::string base64_encode(std::string_view utf8) {
    std::string bytes;
    const std::string text = platform::utf8_lossy(utf8);
    std::string_view rest = text;
    while (!rest.empty()) {
        char32_t cp = 0;
        const auto n = platform::utf8_decode(rest, cp);
        // Moves on by at least one byte even when nothing was decoded, or the loop would not end.
        rest.remove_prefix(n ? n : 1);
        auto unit = [&](char16_t u) {
            bytes.push_back(static_cast<char>(u & 0xff));
            bytes.push_back(static_cast<char>(u >> 8));
        };
        if (cp >= 0x10000) {
            // Above U+FFFF a code point needs a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // giving D83D and DE00.
            cp -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (cp & 0x3ff)));
        } else {
            unit(static_cast<char16_t>(cp));
        }
    }
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Three bytes fill 24 bits, cut into four 6-bit letters. Bytes past the end count as zero
        // and their letters become '='.
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(left > 1 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back(left > 2 ? alphabet[v & 63] : '=');
    }
    return out;
}

std::string tosu_task_script(const fs::path& tosu_exe, const fs::path& marker) {
    const fs::path dir = tosu_exe.has_parent_path() ? tosu_exe.parent_path() : tosu_exe;
    // The order matters: running copies are stopped first, then the marker is looked for. If it is
    // there, the script deletes it and exits, so one task serves both to stop and to start tosu.
    // Without the marker it waits 700 ms and starts tosu from its folder. LiteralPath keeps
    // brackets in a path from acting as wildcards.
    return "Get-Process tosu,tosu-ingame-overlay -ErrorAction SilentlyContinue | Stop-Process "
           "-Force -ErrorAction SilentlyContinue; if (Test-Path -LiteralPath '" +
           quoted(marker) + "') { Remove-Item -LiteralPath '" + quoted(marker) +
           "' -Force -ErrorAction SilentlyContinue; exit }; Start-Sleep -Milliseconds 700; "
           "Set-Location -LiteralPath '" +
           quoted(dir) + "'; & '" + quoted(tosu_exe) + "'";
}

std::string task_action_arguments(const std::string& script) {
    // Base64 has no quotes or spaces, so the script passes through the nested command lines
    // without further escaping.
    return "--headless powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass "
           "-EncodedCommand " +
           base64_encode(script);
}

std::string task_registration_script(const std::string& action_arguments, const fs::path& dir) {
    // Expects the arguments unescaped, since they are quoted here. A zero ExecutionTimeLimit means
    // no limit, so the scheduler does not end a long tosu run, and -Force replaces a task of the
    // same name.
    return "$a = New-ScheduledTaskAction -Execute 'conhost.exe' -Argument '" +
           shell::ps_quote(action_arguments) + "' -WorkingDirectory '" + quoted(dir) +
           "'; $p = New-ScheduledTaskPrincipal -UserId $env:USERNAME -LogonType Interactive "
           "-RunLevel Highest; $s = New-ScheduledTaskSettingsSet -AllowStartIfOnBatteries "
           "-DontStopIfGoingOnBatteries -ExecutionTimeLimit ([TimeSpan]::Zero) "
           "-MultipleInstances IgnoreNew; Register-ScheduledTask -TaskName '" +
           std::string(TASK_NAME) + "' -Action $a -Principal $p -Settings $s -Force | Out-Null";
}

std::string task_elevation_command(const std::string& registration_script) {
    // RunAs asks for elevation, and -Wait holds this command until the elevated one ends, so that
    // a query made afterwards can see the new task.
    return "Start-Process powershell -Verb RunAs -WindowStyle Hidden -Wait -ArgumentList "
           "'-NoProfile','-WindowStyle','Hidden','-EncodedCommand','" +
           base64_encode(registration_script) + "'";
}

bool ensure_tosu_task(Scheduler& scheduler, std::atomic<bool>& tried,
                      const std::optional<fs::path>& tosu_json, const fs::path& tosu_exe,
                      const std::optional<fs::path>& marker) {
    const std::string path_text = platform::utf8_lossy(tosu_exe.string());
    const auto settings = read_tosu_json(tosu_json);
    const bool exists = scheduler.run_schtasks("/query", "/tn", TASK_NAME);
    // An existing task counts as current only if the settings record this same exe path and a
    // current version.
    if (exists && read_text(settings, "task_exe") == path_text && task_version_current(settings))
        return true;
    // Read and set in one step, so of two threads only one goes on. The attempt is also used up
    // when the marker is missing. An outdated task still gives true here.
    if (tried.exchange(true)) return exists;
    if (!marker) return exists;
    const fs::path dir = tosu_exe.parent_path();
    const auto script = tosu_task_script(tosu_exe, *marker);
    scheduler.run_elevated_powershell(
        task_elevation_command(task_registration_script(task_action_arguments(script), dir)));
    // The elevated run returns no result, so asking again is the only way to learn whether it
    // worked.
    const bool registered = scheduler.run_schtasks("/query", "/tn", TASK_NAME);
    if (registered) {
        // The XML may come as UTF-16LE or as single-byte text, so both readings are searched. If
        // neither names conhost.exe, nothing is recorded and a later process run registers again,
        // though this call still returns true.
        if (const auto xml = scheduler.query_xml();
            xml && (utf16le_holds(*xml, u"conhost.exe") ||
                    platform::utf8_lossy(*xml).find("conhost.exe") != std::string::npos)) {
            (void)set_tosu_json(tosu_json, "task_exe", path_text);
            (void)set_tosu_json(tosu_json, "task_v", 2u);
        }
    }
    return registered;
}

}  // namespace tosu
