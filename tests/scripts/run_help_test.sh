#!/usr/bin/env bash
# scripts/run.sh --help (and -h) on a small tree whose dependency step and
# build only leave a mark: the help is duofw's list of options, printed at
# once, and nothing is installed or built for it.
#   run_help_test.sh <scripts/run.sh> <src/init/duofw_options.txt>
set -uo pipefail
run=$1 options=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

mkdir -p "$tree"/scripts "$tree"/src/init
cp "$run" "$tree"/scripts/run.sh
cp "$options" "$tree"/src/init/duofw_options.txt
for step in deps.sh ccache.sh portmapper.sh; do
  printf '#!/usr/bin/env bash\necho %s >>"%s/ran"\nexit 1\n' "$step" "$tree" >"$tree"/scripts/$step
  chmod +x "$tree"/scripts/$step
done

for flag in --help -h; do
  rm -f "$tree"/ran
  out=$(PATH="$tree/nothing:/usr/bin:/bin" "$tree"/scripts/run.sh --port-offset 5 "$flag" 2>&1); rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "FAIL: run.sh $flag: exit $rc"; echo "$out"; failures=$((failures + 1))
  fi
  if [[ -e "$tree"/ran ]]; then
    echo "FAIL: run.sh $flag ran $(tr '\n' ' ' <"$tree"/ran)before its help"; failures=$((failures + 1))
  fi
  if [[ "$(head -n 1 <<<"$out")" != "usage: scripts/run.sh"* ]] || ! diff <(tail -n +2 <<<"$out") "$options" >/dev/null; then
    echo "FAIL: run.sh $flag does not print the usage line and duofw's options"; echo "$out"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
