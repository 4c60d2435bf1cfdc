#!/usr/bin/env bash
# check-includes.sh SRC FOLDER...: fails if the last FOLDER includes a folder of SRC that is not
# among the FOLDERs, or climbs out of its own with "..".
cd "$1" || exit
shift
forbidden='\.\.'
for folder in */; do
  [[ " $* " == *" ${folder%/} "* ]] || forbidden+="|${folder%/}"
done
if grep -rnE "^\s*#\s*include\s*[\"<]($forbidden)/" "${!#}" >&2; then
  echo "error: ${!#} may include only these folders: $*" >&2
  exit 1
fi
