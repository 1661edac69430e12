#!/usr/bin/env bash
# Fails unless every language of po/LINGUAS translates every text of the template the build
# extracted (argument 1), with no fuzzy entry and no format or mnemonic error.
set -euo pipefail
pot=${1:?usage: check_translations.sh <path of vumo-client.pot>}
po=$(cd "$(dirname "$0")/../po" && pwd)
status=0
while read -r language; do
  [[ -z "$language" || "$language" == \#* ]] && continue
  if ! msgcmp "$po/$language.po" "$pot"; then
    echo "$language.po lacks texts of the template" >&2; status=1
  fi
  if ! stats=$(msgfmt --check --check-accelerators='&' --statistics -o /dev/null "$po/$language.po" 2>&1); then
    echo "$language.po: $stats" >&2; status=1
  elif [[ "$stats" == *fuzzy* || "$stats" == *untranslated* ]]; then
    echo "$language.po: $stats" >&2; status=1
  fi
done < "$po/LINGUAS"
exit $status
