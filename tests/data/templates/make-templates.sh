#!/usr/bin/env bash
# Lays out the template-browser fixture below this folder from
# samples/hello/hello.plxn: the two system roots and the user root.
#
#   system/Templates.localized            first system root (+ templateThemes)
#   bundle/Resources/Templates.localized  second system root (an application bundle)
#   user/Plexa Templates.localized        user root (+ templateThemes)
#
# Run it from anywhere; it replaces the three folders.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_project="$here/../../../samples/hello/hello.plxn"
cd "$here"
rm -rf system bundle user

# template FILE WIDTH HEIGHT RATE NTSC DURATION THEME DESCRIPTION
template() {
  local file=$1 width=$2 height=$3 rate=$4 ntsc=$5 duration=$6 theme=$7 description=$8
  mkdir -p "$(dirname "$file")"
  local block=""
  if [ -n "$theme" ]; then
    block="	<template>\n		<theme>$theme</theme>\n		<flags>0</flags>\n	</template>"
  fi
  sed -e "s|<description>.*</description>|<description>$description</description>|" \
      -e "s|<width>640</width>|<width>$width</width>|" \
      -e "s|<height>360</height>|<height>$height</height>|" \
      -e "s|<frameRate>30</frameRate>|<frameRate>$rate</frameRate>|" \
      -e "s|<NTSC>0</NTSC>|<NTSC>$ntsc</NTSC>|" \
      -e "s|<duration>300</duration>|<duration>$duration</duration>|" \
      "$source_project" > "$file.tmp"
  if [ -n "$block" ]; then
    awk -v block="$block" '{ print } /<description>/ && !done { gsub(/\\n/, "\n", block); print block; done = 1 }' \
      "$file.tmp" > "$file"
    rm "$file.tmp"
  else
    mv "$file.tmp" "$file"
  fi
}

sys=system/Templates.localized
bundle=bundle/Resources/Templates.localized
user="user/Plexa Templates.localized"

# A system collection with templates one, two (a theme folder) and three
# folders deep, one four deep (not listed), one lying in the collection
# folder itself (not listed), a hidden folder and a capitalised extension.
template "$sys/Compositions.localized/Basics.localized/Intro/Intro.plxn" 1920 1080 25 0 250 "" "A plain opening"
template "$sys/Compositions.localized/Basics.localized/Sports/Slide/Slide.plxn" 1280 720 30 1 300 Sports "A sliding sports open"
template "$sys/Compositions.localized/Basics.localized/A/B/Deep3/Deep3.plxn" 640 360 24 0 48 "" "Three folders deep"
template "$sys/Compositions.localized/Basics.localized/A/B/C/Deep4/Deep4.plxn" 640 360 24 0 48 "" "Four folders deep"
template "$sys/Compositions.localized/Basics.localized/Loose.plxn" 640 360 24 0 48 "" "In the collection folder"
template "$sys/Compositions.localized/Basics.localized/.Hidden/Hidden/Hidden.plxn" 640 360 24 0 48 "" "Hidden"
template "$sys/Compositions.localized/Basics.localized/Caps/Caps.PLXN" 640 360 24 0 48 "" "Capitals"
# A header that ends early: the file is cut after the scene settings.
template "$sys/Compositions.localized/Basics.localized/Early/Early.plxn" 720 486 29.97 1 900 News "Cut short"
awk '{ print } /<\/sceneSettings>/ { print "<unclosed"; exit }' \
  "$sys/Compositions.localized/Basics.localized/Early/Early.plxn" > early.tmp
mv early.tmp "$sys/Compositions.localized/Basics.localized/Early/Early.plxn"
# A hostile header: a document type with an entity.
mkdir -p "$sys/Compositions.localized/Basics.localized/Hostile"
cat > "$sys/Compositions.localized/Basics.localized/Hostile/Hostile.plxn" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qvml [ <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"> <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"> ]>
<qvml version="5.10"><description>&b;</description><scene><sceneSettings><width>1</width></sceneSettings></scene></qvml>
XML
# A titles collection holding an effect file (listed as a title).
template "$sys/Titles.localized/Lower Thirds.localized/Lower/Lower.plxi" 1920 1080 23.976 1 120 News "A lower third"
template "$sys/Titles.localized/Lower Thirds.localized/Wipe/Wipe.plxe" 1920 1080 25 0 100 "" "An effect among titles"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<array>\n\t<string>News</string>\n\t<string>Sports</string>\n</array>\n</plist>\n' \
  > "$sys/templateThemes"

# The same collection name in the second root: a second "Basics".
template "$bundle/Compositions.localized/Basics.localized/Outro/Outro.plxn" 1280 720 25 0 125 "" "A closing"

# The user root: a mirror of the system "Basics" and a collection of its own.
template "$user/Compositions.localized/Basics/Mine/Mine.plxn" 1280 720 60 0 600 "Home Movies" "My own opening"
template "$user/Compositions.localized/My Stuff/Thing/Thing.plxn" 3840 2160 50 0 500 "" "A thing"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<array>\n\t<string>Home Movies</string>\n</array>\n</plist>\n' \
  > "$user/templateThemes"
