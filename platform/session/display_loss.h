// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The display going away as the end of the session.
//
// When the connection to the X server or to the Wayland compositor breaks,
// the toolkit's platform plugin says so and ends the process at once (with
// exit code 1), from whatever it was doing. Armed, the program's save runs
// first, once, and the process ends with the exit code the save returns.
#pragma once

#include <functional>

// From now on, an end of the process that the toolkit makes runs `save`
// first. `save` must use nothing of the toolkit: its connection is gone,
// and it may run on the toolkit's event thread.
void SaveWhenTheDisplayGoes(std::function<int()> save);
// The program's own end from here on: nothing more is saved.
void DisarmDisplayLoss();

// Whether `message` is one of those the toolkit gives as it ends the
// process for a broken display connection.
bool IsDisplayLossMessage(const char* message);
