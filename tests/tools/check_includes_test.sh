#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The include check against a small tree of its own: the tree as the layers
# and rooms allow passes; each include below, put into it alone, fails.
#   check_includes_test.sh CHECK_INCLUDES_SH
set -euo pipefail
check=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q .

put() {  # file, its include line
  mkdir -p "$(dirname "$1")"
  printf '// a source\n%s\n' "$2" >"$1"
}
# What may be: each layer and room including what it may.
put util/file_calls.cpp '#include "util/file_calls.h"'
put table/record_table.cpp '#include <vector>'
put storage/load.cpp '#include "table/record_table.h"'
put platform/text/code_page.cpp '#include <QString>'
put platform/keys/key_route.h '#include <deque>'
put platform/keys/type_ahead.cpp '#include "platform/keys/key_route.h"'
put platform/dialogs/message_box.cpp '#include "platform/keys/type_ahead.h"'
put platform/grid/string_grid.cpp '#include "platform/text/code_page.h"'
put platform/session/application.cpp '#include "platform/grid/string_grid.h"'
put app/tabrixu.cpp '#include "storage/load.h"'
put tests/gui/tst_form.cpp '#include "tst_form.moc"'
git add -A
bash "$check" . >/dev/null || { echo "the allowed tree fails the check" >&2; exit 1; }

failures=0
while IFS='|' read -r file line; do
  put "$file" "$line"
  git add -A
  if bash "$check" . >/dev/null 2>&1; then
    echo "not caught: $file: $line" >&2
    failures=$((failures + 1))
  fi
  git rm -q -f "$file"
done <<'CASES'
table/sort.cpp|#include <QtGlobal>
table/sort.cpp|#include <QtCore/QString>
storage/save.cpp|#include <QFile>
util/paths.cpp|#include <qglobal.h>
storage/save.cpp|#include <qpa/qplatformintegration.h>
table/sort.cpp|#include "util/file_calls.h"
storage/save.cpp|#include "platform/text/code_page.h"
platform/grid/view.cpp|#include "storage/load.h"
platform/grid/view.cpp|#include "../keys/type_ahead.h"
platform/grid/view.cpp|#include "type_ahead.h"
platform/grid/view.cpp|#include "platform/keys/type_ahead.h"
platform/keys/menu.cpp|#include "platform/text/code_page.h"
platform/text/page.cpp|#include "platform/grid/string_grid.h"
platform/dialogs/box.cpp|#include "platform/session/application.h"
platform/keys/key_route.h|#include <QObject>
platform/other.cpp|#include <QString>
tests/gui/tst_form.cpp|#include "../../platform/grid/string_grid.h"
CASES
((failures == 0)) || exit 1
echo "includes: the allowed tree passes, every include against the order fails"
