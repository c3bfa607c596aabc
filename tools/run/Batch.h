// Runs a plan: the INPUTs shared among worker threads, each one processed whole or failed with
// its message while the others go on.
#pragma once

#include "tools/options/CommandLine.h"
#include "tools/run/Plan.h"

// The exit status: 0 when every INPUT succeeded, 1 when any failed.
int RunBatch(const Options& options, const Plan& plan);
