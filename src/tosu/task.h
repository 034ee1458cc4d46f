// The scheduled task that runs tosu with administrator rights where the system has a task
// scheduler: its texts (the action script, the registration and elevation commands, PowerShell's
// encoded-command form) and the decision whether to register. This system has no task scheduler:
// its Scheduler answers false to every run, so tosu is always started directly.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tosu {

inline constexpr std::string_view TASK_NAME = "mireloquin-tosu";

// What the task scheduler offers: schtasks with three arguments (true: ran, exit code 0), the
// elevated registration (waited for), and the task's XML (nothing when it could not be read).
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    virtual bool run_schtasks(std::string_view a, std::string_view b, std::string_view c) = 0;
    virtual void run_elevated_powershell(const std::string& command) = 0;
    virtual std::optional<std::string> query_xml() = 0;
};

// Here: no task scheduler.
Scheduler& machine_scheduler();

// UTF-16LE, no byte-order mark, standard base64 with padding.
std::string base64_encode(std::string_view utf8);
std::string tosu_task_script(const std::filesystem::path& tosu_exe,
                             const std::filesystem::path& marker);
std::string task_registration_script(const std::string& action_arguments,
                                     const std::filesystem::path& dir);
std::string task_elevation_command(const std::string& registration_script);
std::string task_action_arguments(const std::string& script);

// True when the task exists at the end; registers it (once per process run) when missing, moved
// or of an old form, storing task_exe and task_v when its XML names conhost.exe.
bool ensure_tosu_task(Scheduler& scheduler, std::atomic<bool>& tried,
                      const std::optional<std::filesystem::path>& tosu_json,
                      const std::filesystem::path& tosu_exe,
                      const std::optional<std::filesystem::path>& marker);

}  // namespace tosu
