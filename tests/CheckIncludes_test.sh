#!/usr/bin/env bash
# scripts/check-includes refuses each kind of wrong include and passes the
# right forms, on small files laid out as the tree would hold them.
#
# Usage: CheckIncludes_test.sh SOURCE_DIR
set -uo pipefail
check=$1/scripts/check-includes
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
status=0

# path|line|expected exit
cases=(
  'platform/kernwell/src/A.cpp|#include <Talvex/CompositorObject/QVLayer.h>|1'
  'Vantrix/B.cpp|#include <Letterloom/TXTextLayout.h>|1'
  'Contourkit/C.h|#include <Talvex/Application/QVApplication.h>|1'
  'Talvex/CompositorObject/D.cpp|#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>|1'
  'Talvex/CompositorObject/E.h|#include <QtCore/QString>|1'
  'platform/footloom/include/footloom/F.h|#include <libavformat/avformat.h>|1'
  'Letterloom/G.h|#include <hb.h>|1'
  'Behaviors/Audio/H.cpp|#include "../BasicMotion/QVFadeInOutBehavior.h"|1'
  'Talvex/Document/I.cpp|#include <widgetry/WGTableView.h>|1'
  'Talvex/Document/J.cpp|#include <Talvex/UI/QVCanvasModule.h>|1'
  'Letterloom/T.cpp|#include <Talvex/CompositorObject/detail/QVGroupDetail.h>|1'
  # an outside library's header outside the layer that owns it
  'Letterloom/detail/X1.h|#include <hb.h>|1'
  'Letterloom/X2.cpp|#include <ft2build.h>|1'
  'Talvex/Library/X3.cpp|#include <expat.h>|1'
  'Vantrix/X4.cpp|#include <epoxy/gl.h>|1'
  'platform/footloom/src/X5.cpp|#include <xxhash.h>|1'
  'apps/plexa/app/X6.cpp|#include <QtWidgets/QWidget>|1'
  'Letterloom/detail/X7.cpp|#include <uchardet.h>|1'
  'platform/ui-qt/src/U.cpp|#include <runtime/detail/PluginBundleChecks.h>|1'
  # the right forms
  'Talvex/CompositorObject/V.cpp|#include <Talvex/CompositorObject/detail/QVGroupDetail.h>|0'
  'platform/runtime/src/W.cpp|#include <runtime/detail/PluginBundleChecks.h>|0'
  'Talvex/Document/K.cpp|#include <Talvex/UI/state/QVTimeMarkerSet.h>|0'
  'Talvex/UI/L.cpp|#include <widgetry/WGTableView.h>|0'
  'platform/footloom/src/M.cpp|#include <libavformat/avformat.h>|0'
  'platform/typeset/src/N.cpp|#include <hb.h>|0'
  'platform/kernwell/src/N2.cpp|#include <expat.h>|0'
  'platform/nimbrel/src/N3.cpp|#include <epoxy/gl.h>|0'
  'platform/ui-offscreen/src/N4.cpp|#include <QtGui/QImage>|0'
  'Behaviors/Audio/O.cpp|#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>|0'
  'Letterloom/P.cpp|#include <Talvex/CompositorObject/QVLayer.h>|0'
  'Letterloom/UI/Q.cpp|#include <Talvex/UI/QVCanvasModule.h>|0'
  'Behaviors/Tracking/UI/R.cpp|#include <widgetry/WGButton.h>|0'
  'Talvex/Application/ui/S.cpp|#include <ui/Window.h>|0'
  # a model file the allow list names, with its header and with another one
  'Talvex/CompositorObject/QVSceneNode.cpp|#include <paneline/QVUIComponents.h>|0'
  'Talvex/CompositorObject/QVSceneNode.cpp|#include <widgetry/WGTableView.h>|1'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r path line expected <<<"$entry"
  mkdir -p "$(dirname "$path")"
  printf '#pragma once\n%s\n' "$line" >"$path"
  python3 "$check" --files "$path" >out.txt
  got=$?
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $path with '$line' exits $got, expected $expected:" >&2
    cat out.txt >&2
    status=1
  elif [[ $expected == 1 ]] && ! grep -q "^$path:2: " out.txt; then
    echo "FAIL: $path: the fault does not name the file and line:" >&2
    cat out.txt >&2
    status=1
  fi
  rm -f "$path"
done

# A whole tree whose allow list names an include that is gone fails and says so.
tree=$scratch/tree
mkdir -p "$tree/scripts" "$tree/Talvex/Document"
printf 'Talvex/Document/T.cpp widgetry/WGButton.h   # once needed\n' >"$tree/scripts/check-includes.allow"
printf '#include <Talvex/Document/QVDocument.h>\n' >"$tree/Talvex/Document/T.cpp"
git -C "$tree" init -q && git -C "$tree" add -A
python3 "$check" "$tree" >out.txt
got=$?
if [[ $got != 1 ]] || ! grep -q 'check-includes.allow: Talvex/Document/T.cpp widgetry/WGButton.h' out.txt; then
  echo "FAIL: a stale allow entry exits $got:" >&2
  cat out.txt >&2
  status=1
fi
printf '#include <widgetry/WGButton.h>\n' >"$tree/Talvex/Document/T.cpp"
python3 "$check" "$tree" >out.txt
got=$?
if [[ $got != 0 ]]; then
  echo "FAIL: an include the allow list names exits $got:" >&2
  cat out.txt >&2
  status=1
fi

# The top CMakeLists.txt adds the folders in dependency order: a library that
# links one added after it fails the whole-tree check, and the right order passes.
mkdir -p "$tree/platform/low" "$tree/platform/high"
printf 'plexa_library(low\n  SOURCES a.cpp\n  PUBLIC_DEPS runtime)\n' >"$tree/platform/low/CMakeLists.txt"
printf 'plexa_library(high\n  SOURCES b.cpp\n  PUBLIC_DEPS low\n  PRIVATE_DEPS Threads::Threads)\n' \
  >"$tree/platform/high/CMakeLists.txt"
for order in 'high low|1' 'low high|0'; do
  IFS='|' read -r folders expected <<<"$order"
  : >"$tree/CMakeLists.txt"
  for folder in $folders; do printf 'add_subdirectory(platform/%s)\n' "$folder" >>"$tree/CMakeLists.txt"; done
  python3 "$check" "$tree" >out.txt
  got=$?
  if [[ $got != "$expected" ]] || { [[ $expected == 1 ]] && ! grep -q 'platform/high (high) links low' out.txt; }; then
    echo "FAIL: folders added as '$folders' exit $got, expected $expected:" >&2
    cat out.txt >&2
    status=1
  fi
done
exit $status
