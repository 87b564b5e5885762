// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The font configuration read ahead of the toolkit.
#include "platform/session/font_warm_up.h"

#include <fontconfig/fontconfig.h>

// FcInit is what the toolkit's font database calls first: it loads the
// default configuration and the font list into the library's current
// configuration, once per process, and returns at once when that is done.
void WarmUpFonts() noexcept { FcInit(); }
