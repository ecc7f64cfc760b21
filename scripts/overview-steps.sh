# Steps in the language of orbita's --script option that the desktop checks
# share when they take the demo's overview test (test 11). Sourced; each
# function prints its steps.

# The login with PASSWORD (default demo), test 11 in hard control (#2) and
# the identification of EXAMINEE (default the demo's Волков), up to the
# first item.
overview_hard_control_start() {
  local password=${1:-demo} examinee=${2:-Волков Дмитрий Андреевич}
  cat <<STEPS
type txtPassword "$password"
click cmdOK
pause 600
node TrvBT "11key1"
click MnuTest(2)
pause 600
choose Lst #2
click Cmd(0)
pause 600
choose Combo(1) "Физико-математический факультет"
choose Combo(2) "2 курс"
choose Combo(3) "ФМ-21"
choose Combo(4) "$examinee"
click Cmd(0)
STEPS
}

# The six ordering and matching items (7 to 12) answered rightly: the
# numbered circles clicked in order, then "Готово". Between two items
# "Следующее" is clicked, followed by the step AFTER where one is given
# (e.g. "pause 400"); after the last item's "Готово" the caller goes on.
overview_arrangement_answers() {
  local after=${1:-} first=1 circles k
  for circles in "0 1 2 3 4" "0 1 2 3" "0 1 2" "0 4 1 5 2 6 3 7" "0 3 1 4 2 5" "0 4 1 5 2 6 3 7"; do
    if [ -z "$first" ]; then
      echo "click CmdTest(2)"
      [ -n "$after" ] && echo "$after"
    fi
    first=
    for k in $circles; do echo "click Nom($k)"; done
    echo "click CmdTest(1)"
  done
}

# All twelve items answered rightly, each followed by "Следующее" but the
# last: after its "Готово" the caller goes on.
overview_right_answers() {
  cat <<'STEPS'
type OtvetTZ "Москва"
click CmdTest(1)
click CmdTest(2)
type OtvetTZ "5"
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(1)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
click FieldForCheck(0)
click CmdTest(1)
click CmdTest(2)
STEPS
  overview_arrangement_answers
}

# The demo's content (demo/content.json) with the overview test's third
# matching item swapped for one without an empty entry, so that the same
# clicks or keys hand out every number whatever the shuffle.
overview_steady_content() {
  sed -e 's/"mera": \[12, 0.25, 0.55\]/"mera": [99, 0.25, 0.55]/' \
      -e 's/"mera": \[26, 0.57, 0.75\]/"mera": [12, 0.57, 0.75]/' demo/content.json
}
