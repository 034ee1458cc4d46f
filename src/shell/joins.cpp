/*
 * Collects the operations that areas supply for the command table and records who supplied each.
 * rows_ and fillers_ run in parallel by index, and join sets the area name that provide writes
 * into fillers_ and its error texts.
 */
#include "shell/joins.h"

#include <stdexcept>

namespace shell {

Joins::Joins(std::vector<CommandRow> rows, Neighbours& slots)
    : rows_(std::move(rows)), slots_(slots) {
    fillers_.reserve(rows_.size());
    // Marking the shell's own rows as filled makes provide refuse them like any other taken row.
    for (const CommandRow& row : rows_) fillers_.push_back(row.op ? "shell" : "");
}

void Joins::join(std::string_view area, const std::function<void(Joins&)>& install) {
    joining_ = std::string(area);
    try {
        install(*this);
    } catch (...) {
        // Cleared on failure too, so a later provide is not credited to the area that threw.
        joining_.clear();
        throw;
    }
    joining_.clear();
}

void Joins::provide(std::string_view command, Operation op) {
    const std::string area = joining_.empty() ? std::string("an unnamed area") : joining_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].name != command) continue;
        // Tested before the assignment, so the first operation stays in place when this throws.
        if (!fillers_[i].empty())
            throw std::logic_error("the command " + std::string(command) + " is filled twice, by " +
                                   fillers_[i] + " and by " + area);
        rows_[i].op = std::move(op);
        fillers_[i] = area;
        return;
    }
    throw std::logic_error("the area " + area + " fills the command " + std::string(command) +
                           ", which has no row in the table");
}

void Joins::on_app(AppHook hook) { app_hooks_.push_back(std::move(hook)); }

std::optional<std::string> Joins::filled_by(std::string_view command) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name == command && !fillers_[i].empty()) return fillers_[i];
    return std::nullopt;
}

}  // namespace shell
