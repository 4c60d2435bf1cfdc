#pragma once

#include "async/task.h"

// A stop cancels a command where it waits, and only its shielded steps run on. A command whose
// deed is done by then, such as a container that the host has destroyed or a sign-out, still says
// what it did: from its deed on it owes a telling, which the end of the command pays.
namespace tavrin::cli {

/// From now on, until `told`, the command owes `telling`: it runs once the command has ended,
/// however it ended. It owns what it uses, and what it waits for it shields, within a bound.
void owe_telling(Task<> telling);

/// The command has said what it did itself.
void told();

/// Runs what the ended command still owes, if anything.
Task<> pay_owed_telling();

}  // namespace tavrin::cli
