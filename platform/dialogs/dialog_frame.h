// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the boxes and dialogs sit on the screen: a fixed size, a title bar
// with the close button only, over the window that was active when they
// opened (the window manager keeps them on top of it and centres them on
// it), and wide enough for their whole caption. Window managers that offer
// minimise anyway (openbox draws its buttons whatever the hints say) cannot
// hide one: a minimised box comes straight back, as a hidden modal box would
// leave the program deaf to every key and click.
#pragma once

class QWidget;

// Call before the dialog is shown; its layout must be set.
void FrameAsDialog(QWidget* dialog);
