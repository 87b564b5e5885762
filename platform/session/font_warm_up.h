// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The font configuration read ahead of the toolkit. The first text the
// window measures makes the toolkit read the system's font configuration
// (some forty XML files and the font caches: about a fifth of a start
// that shows one record); read on another thread while the toolkit connects to
// the display, it is ready when the window's first text is measured.
#pragma once

// Loads the process's font configuration, as the toolkit's own first use
// would: the same configuration, which the toolkit then takes as it finds
// it. Safe beside the toolkit's own use on another thread: whichever load
// ends second is dropped. Never throws.
void WarmUpFonts() noexcept;
