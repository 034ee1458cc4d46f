// Start-up: the environment flag, the two settings files, the browser arguments, the areas
// joining the shell, the builder in its fixed order, the configuration on its own thread, then
// the event loop for good.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "areas.h"
#include "config/app_config.h"
#include "config/startup_settings.h"
#include "framework/start_trace.h"
#include "framework/app.h"
#include "framework/paths.h"
#include "framework/program.h"
#include "framework/test_control.h"
#include "platform/heaps.h"
#include "shell/program_hooks.h"

namespace {

constexpr std::size_t config_stack_size = 8388608;  // 8 MiB

[[noreturn]] void fatal(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::exit(101);
}

// Every area of the build joins the shell's table and hooks; a refused join ends the start.
framework::ProgramHooks program_hooks(bool overlay_always) {
    shell::Joins joins;
    try {
        areas::join(joins);
    } catch (const std::exception& e) {
        fatal(std::string("Mireloquin cannot start: ") + e.what());
    }
    return shell::program_hooks(overlay_always, std::move(joins));
}

struct ConfigJob {
    framework::AppConfig config;
    std::string error;
    bool failed = false;
};

void* build_config(void* arg) {
    auto* job = static_cast<ConfigJob*>(arg);
    try {
        job->config = config::build_app_config();
    } catch (...) {
        job->failed = true;
        job->error = framework::exception_text(std::current_exception());
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    framework::start_mark("main");
    platform::bound_heaps();
    // 1. The flag travels with the setup hook.
    const bool overlay_always = config::overlay_always_from_env();

    // 2. The taskbar setting, only from a JSON boolean.
    auto data_dir = framework::app_data_dir(config::IDENTIFIER);
    if (data_dir) {
        if (auto keep = config::read_taskbar_setting(data_dir.value() / "app.json")) config::TASKBAR_KEEP.store(*keep);
    }

    // 3. Smooth mode sets the browser arguments before any web view exists. WebKitGTK does not
    // read them; they stay set for the child processes that do look.
    std::optional<std::filesystem::path> perf;
    if (data_dir) perf = data_dir.value() / "perf.json";
    if (config::read_smooth_setting(perf))
        ::setenv(std::string(config::BROWSER_ARGS_VARIABLE).c_str(), std::string(config::BROWSER_ARGS).c_str(), 1);

    // 4. The builder, in its fixed order.
    framework::ProgramHooks hooks = program_hooks(overlay_always);
    framework::Builder builder;
    builder.single_instance(hooks.on_second_instance)
        .deep_link()
        .updater()
        .global_shortcut(hooks.on_global_shortcut)
        .on_window_event(hooks.on_window_event)
        .invoke_handler(hooks.invoke_handler)
        .setup(hooks.setup);

    // 5. The configuration, on a thread of its own with an 8 MiB stack.
    auto job = std::make_unique<ConfigJob>();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    if (pthread_attr_setstacksize(&attr, config_stack_size) != 0 ||
        pthread_create(&thread, &attr, build_config, job.get()) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    pthread_setname_np(thread, "app-config");
    pthread_join(thread, nullptr);
    if (job->failed) fatal("creating the generated application context panicked: " + job->error);

    framework::start_mark("configuration built");
    // 6. The application.
    auto app = builder.build(std::move(job->config), argc, argv);
    if (!app) fatal("error while building Mireloquin app: " + app.error());
    if (const char* control = std::getenv("MIRELOQUIN_TEST_CONTROL")) framework::start_test_control(app.value(), control);

    framework::start_mark("application built");
    // 7. The event loop, for the rest of the process.
    app.value().run(hooks.on_run_event);
}
