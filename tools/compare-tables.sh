#!/bin/bash
# Runs crlocus-table from several builds over the same ranges and tokens and
# compares what each prints and its exit code, byte for byte. The place in a
# run-time error report is an address in each build's own code, so it alone
# is left out.
#   tools/compare-tables.sh COUNT 'COMMAND' 'COMMAND' ...
# Each COMMAND starts one build's crlocus-table (with an emulator in front
# for a cross build). COUNT generated ranges follow a fixed list; the same
# seed gives the same ranges on every run.
set -euo pipefail

count=$1
shift
[ $# -ge 2 ] || { echo "usage: $0 COUNT COMMAND COMMAND..." >&2; exit 2; }

FIXED=(
  "0 500" "-500 0" "100 100" "1e30 1" "0 1e38" "10 1000" ".5 5." ". -." "1E+3 2e\$A"
  "1e-39 1e38" "10 1.8e38" "10 1e4000" "10 1e4940" "10 1e-4999" "abc 1" "10,5 20" "10 12x"
  "10 1e" "2.7078810371228416e37 2.7078810371228416e37" "2.707881037118973e37 2.707881037118973e37"
  "1.18973149535723176502e4932 1" "3.6451995318824746025e-4951 1" "-1.5e-20 3.25e7"
  "2.5e37 -2.0e37" "1e-37 1e-36" "159.15494309189533 159.15494309189535"
  "0000000000000000000000000000000000000000000000000000000000000000025 1"
  "1e-\$FFFFFFFF 100e\$FFFFFFFF" "0e4998 0e-4998" "1.7014118346039e38 1"
)

# The generators append to $t in this shell: a subshell would draw from a
# generator of its own, seeded anew.
RANDOM=12
digits() {
  local n=$1 d
  for ((d = 0; d < n; d++)); do t+=$((RANDOM % 10)); done
}
token() {
  case $((RANDOM % 3)) in 1) t+="-" ;; 2) t+="+" ;; esac
  local start=${#t}
  digits $((RANDOM % 20))
  if ((RANDOM % 3)); then
    t+="."
    digits $((RANDOM % 20))
  fi
  [ -z "${t:start}" ] && t+=$((RANDOM % 10))
  if ((RANDOM % 4)); then
    t+="e"
    case $((RANDOM % 3)) in 1) t+="-" ;; 2) t+="+" ;; esac
    case $((RANDOM % 5)) in
      0) t+=$((RANDOM % 5000)) ;;
      1) t+=$((4900 + RANDOM % 99)) ;;
      2)
        local hex
        printf -v hex '%X' $((RANDOM % 5000))
        t+="\$$hex"
        ;;
      *) t+=$((RANDOM % 45)) ;;
    esac
  fi
}

ranges=("${FIXED[@]}")
for ((i = 0; i < count; i++)); do
  t=""
  token
  t+=" "
  token
  ranges+=("$t")
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
differences=0
declare -A outcomes
for range in "${ranges[@]}"; do
  read -r low high <<<"$range"
  first=""
  for ((c = 1; c <= $#; c++)); do
    command=${!c}
    status=0
    # Word splitting of the command is wanted: an emulator and its options.
    # shellcheck disable=SC2086
    $command "$low" "$high" >"$dir/out" 2>&1 || status=$?
    sed -E 's/^(Runtime error [0-9]{3} at )[0-9A-F]{4}:[0-9A-F]{4}\./\1SSSS:OOOO./' "$dir/out" >"$dir/$c"
    echo "exit $status" >>"$dir/$c"
    if [ -z "$first" ]; then
      first=$dir/$c
      outcomes[$status]=$((${outcomes[$status]:-0} + 1))
    elif ! cmp -s "$first" "$dir/$c"; then
      differences=$((differences + 1))
      echo "differs: '$low' '$high': ${!c} against $1"
    fi
  done
done
summary=""
for code in "${!outcomes[@]}"; do summary+=" exit $code: ${outcomes[$code]};"; done
echo "${#ranges[@]} ranges ($summary ), $# builds, $differences differences"
[ "$differences" -eq 0 ]
