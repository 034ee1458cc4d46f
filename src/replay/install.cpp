#include "replay/install.h"

#include "replay/replay_pp.hpp"

namespace replay {

namespace {

void replay_pp(shell::CallContext&, const shell::Args& args, const framework::Responder& reply) {
    mireloquin::replay::PpOverrides overrides;
    auto real32 = [&](std::string_view key) -> std::optional<float> {
        if (auto v = args.opt_real(key)) return static_cast<float>(*v);
        return std::nullopt;
    };
    overrides.cs = real32("cs");
    overrides.ar = real32("ar");
    overrides.od = real32("od");
    overrides.hp = real32("hp");
    const auto& given = args.score_states("states");
    std::vector<mireloquin::replay::PpState> states(given.begin(), given.end());
    auto result = mireloquin::replay::replay_pp_compute(
        args.text("osu"), static_cast<std::uint32_t>(args.number("mods")), args.real("rate"),
        args.boolean("lazer"), overrides, states);
    if (auto* values = std::get_if<std::vector<double>>(&result)) reply.ok(*values);
    else reply.fail(std::get<std::string>(result));
}

}  // namespace

void install(shell::Joins& j) { j.provide("replay_pp", replay_pp); }

}  // namespace replay
