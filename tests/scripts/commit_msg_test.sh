#!/usr/bin/env bash
# The commit-msg check in a small repository: a merge that keeps git's own
# subject is refused, one that says what it brings is made, and a plain
# commit whose subject merely starts with "Merge" passes.
#   commit_msg_test.sh <scripts/hooks>
set -uo pipefail
hooks=$(cd "$1" && pwd)
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$repo"
git init -q -b main .
git config user.email t@example.invalid
git config user.name test
git config core.hooksPath "$hooks"
git commit -q --allow-empty -m "Start" -m "The first commit."
git checkout -q -b side
echo a >a && git add a && git commit -q -m "Side: a file" -m "Why it is there."
git checkout -q main
echo b >b && git add b && git commit -q -m "Main: b file" -m "Why it is there."

if git merge -q --no-edit side >/dev/null 2>&1; then
  fail "git's default merge subject was taken"
  git reset -q --hard HEAD~1
else
  git merge --abort 2>/dev/null
fi
[ "$(git rev-list --merges --count HEAD)" -eq 0 ] || fail "a merge commit was left"

for subject in "Merge branch 'side' into main" "Merge remote-tracking branch 'origin/side'" \
               "Merge commit '0123abcd'" "Merge tag 'v1'"; do
  printf '%s\n\nbody\n' "$subject" >msg
  "$hooks/commit-msg" msg 2>/dev/null && fail "refused nothing: $subject"
done

git merge -q side -m "Merge the side file" -m "It brings the file a." >/dev/null 2>&1 ||
  fail "a merge that says what it brings was refused"
[ "$(git rev-list --merges --count HEAD)" -eq 1 ] || fail "the named merge was not made"

printf 'Merged readings keep their units\n\nbody\n' >msg
"$hooks/commit-msg" msg || fail "a plain subject starting with Merge was refused"

[ "$failures" -eq 0 ] && echo "commit-msg check: all cases pass"
exit "$failures"
