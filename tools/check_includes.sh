#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The includes against the layers' and the rooms' order, in the git tree
# of DIR (default this one): the only guard of the arrows between the rooms
# of platform/, which build as one library. Fails, naming each include,
# where one points the wrong way.
#   check_includes.sh [DIR]
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

# The layers depend one way (app -> platform -> table, app -> storage ->
# table; platform and storage -> util): every include names its layer, so a
# wrong way shows in the text.
layering=0
wrong_way() {  # layer, pattern of what it must not include
  if git grep -n -E "^#include [<\"]($2)" -- "$1/*.cpp" "$1/*.h"; then
    echo "$1 includes what it must not depend on" >&2
    layering=1
  fi
}
# Every form of a Qt header: <QWidget>, <QtGlobal>, <QtCore/QString>,
# <qpa/...>, <qglobal.h>.
qt='Q[A-Za-z]|qt|qpa/|q[a-z]+\.h'
wrong_way util "table/|platform/|storage/|app/|$qt"
wrong_way table "util/|platform/|storage/|app/|$qt"
wrong_way storage "platform/|app/|$qt"
wrong_way platform 'storage/|app/'
# A quoted include names its file from the top of the tree, so that the
# patterns above see where it points: none is relative ("../grid/x.h",
# "code_page.h"), but for the GUI tests' own moc output.
if git grep -n -E '^#include "' -- '*.cpp' '*.h' |
     grep -v -E '#include "(app|platform|table|storage|util|tests|bench)/[^"]*"|^tests/gui/tst_[a-z_]+\.cpp:[0-9]+:#include "tst_[a-z_]+\.moc"$'; then
  echo "an include that does not name its file from the top of the tree" >&2
  layering=1
fi
# Inside platform/, the rooms depend one way too (platform/README.md):
# keys <- dialogs -> text <- grid, and the session over them all. Every
# source is in a room.
wrong_way platform/text 'platform/(keys|dialogs|grid|session)/'
wrong_way platform/keys 'platform/(text|dialogs|grid|session)/'
wrong_way platform/dialogs 'platform/(grid|session)/'
wrong_way platform/grid 'platform/(keys|dialogs|session)/'
# The keys' route is a rule without the toolkit, tested without a display.
if git grep -n -E "^#include [<\"]($qt|platform/)" -- platform/keys/key_route.h; then
  echo "the keys' route includes the toolkit" >&2
  layering=1
fi
if git ls-files 'platform/*.cpp' 'platform/*.h' | grep -vE '^platform/(text|keys|dialogs|grid|session)/'; then
  echo "platform/ holds a source outside its rooms" >&2
  layering=1
fi
((layering == 0)) || exit 1
echo "layers: util, table and storage without Qt, no include against the layers' or the rooms' order"
