#!/usr/bin/env bash
# Checks the bash completion of vfu.
#
#   vfu_completion_test.sh COMPLETION_SCRIPT [VFU]
#
# Sources the script in a clean bash, fills COMP_WORDS and COMP_CWORD as bash does for a
# table of command lines and compares COMPREPLY with what each line must offer. Given a built
# VFU, it also asks vfu itself: the commands of "vfu --help" are the ones offered, and for
# every command each option of "vfu --help" is offered exactly when vfu's parser takes it
# with that command, so the script cannot drift from the parser.
set -uo pipefail

script=${1:?completion script}
vfu=${2:-}

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass()
{
    echo "ok: $*"
}

# shellcheck source=/dev/null
source "$script" || { echo "FAIL: sourcing $script" >&2; exit 1; }
function=$(complete -p vfu 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "FAIL: $script registers no completion function for vfu" >&2; exit 1; }
pass "$script registers $function for vfu"

# Completes LINE (the cursor at its end) and prints COMPREPLY sorted, space-separated. Words
# are split as with bash's default COMP_WORDBREAKS for these lines: at blanks, and '=' is a
# word of its own; a line that ends in a blank has an empty word at the cursor.
complete_line()
{
    local line=$1
    local -a words
    read -r -a words <<<"${line//=/ = }"
    [[ $line == *' ' ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" vfu "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd ' '
}

# expect LINE WORDS...: LINE offers exactly WORDS (none: nothing).
expect()
{
    local line=$1 got want
    shift
    got=$(complete_line "$line")
    want=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort | paste -sd ' ')
    if [[ $got == "$want" ]]; then
        pass "'$line' offers [${want}]"
    else
        fail "'$line' offers [$got], expected [$want]"
    fi
}

# ---------------------------------------------------------------- the table

run_options=(-s --simulator -v --verbose)

expect 'vfu ' list upgrade verify watch history records report help
expect 'vfu u' upgrade
expect 'vfu v' verify
expect 'vfu x'
expect 'vfu -' -s --simulator -v --verbose --version -h --help
expect 'vfu --' --simulator --verbose --version --help
expect 'vfu --ver' --verbose --version
# Options before the command leave the commands to offer.
expect 'vfu -s ' list upgrade verify watch history records report help
expect 'vfu h' history help
expect 'vfu --verbose -s w' watch

expect 'vfu list -' --json "${run_options[@]}"
expect 'vfu list --json ' "${run_options[@]}"
expect 'vfu upgrade --' --serial --all --force --allow-blank-otp --jobs --json --operator --station --simulator --verbose
expect 'vfu upgrade --j' --jobs --json
expect 'vfu upgrade ' -S --serial --all --force --allow-blank-otp --jobs --json --operator --station "${run_options[@]}"
expect 'vfu verify --' --serial --all --jobs --json --operator --station --simulator --verbose
expect 'vfu watch --' --jobs --force --allow-blank-otp --operator --station --simulator --verbose
expect 'vfu watch --a' --allow-blank-otp
expect 'vfu watch --js'
# After the command only options remain; a word that is no option is not completed.
expect 'vfu list x'
expect 'vfu watch l'
expect 'vfu bogus --'

# Values: serials and job counts are not guessed.
expect 'vfu upgrade -S '
expect 'vfu upgrade --serial '
expect 'vfu upgrade --jobs '
expect 'vfu upgrade --jobs='
expect 'vfu upgrade --jobs=2'
expect 'vfu verify -sS '
# A value is not taken for the command, and the options after it are the command's.
expect 'vfu -S 4B31A0C2D9E7 v' verify
expect 'vfu upgrade --jobs 2 --j' --json
expect 'vfu upgrade --jobs=2 --j' --json
expect 'vfu verify -S 4B31A0C2D9E7 --jobs 3 --' --serial --json --operator --station --simulator --verbose

# What is given already is not offered again; -S may be repeated; -S and --all exclude
# each other, however -S is written.
expect 'vfu upgrade --all --' --force --allow-blank-otp --jobs --json --operator --station --simulator --verbose
expect 'vfu upgrade -S 4B31A0C2D9E7 --a' --allow-blank-otp
expect 'vfu upgrade -S4B31A0C2D9E7 --a' --allow-blank-otp
expect 'vfu upgrade --serial=4B31A0C2D9E7 --a' --allow-blank-otp
expect 'vfu upgrade -S 4B31A0C2D9E7 -' -S --serial --force --allow-blank-otp --jobs --json --operator --station "${run_options[@]}"
expect 'vfu -s watch --force -' --jobs --allow-blank-otp --operator --station -v --verbose
expect 'vfu -sv list -' --json
expect 'vfu --simulator list --json -' -v --verbose

# The history: one serial at most, --json or --csv, the results by name.
expect 'vfu history --' --serial --since --result --unsent --json --csv --simulator --verbose
expect 'vfu history --json --' --serial --since --result --unsent --simulator --verbose
expect 'vfu history --csv -S 4B31A0C2D9E7 --' --since --result --unsent --simulator --verbose
expect 'vfu history --result ' upgraded verified refused failed cut interrupted running
expect 'vfu history --result i' interrupted
expect 'vfu history --since '
expect 'vfu history --since 2026-12-01 --u' --unsent
expect 'vfu upgrade --all --operator '
expect 'vfu watch --station bench-3 --o' --operator

# The records: an action, then for central an address (not guessed), none or --off.
expect 'vfu r' records report
expect 'vfu records ' central status send
expect 'vfu records s' status send
expect 'vfu records central ' none --off
expect 'vfu records central postgresql://vfu@db/line ' "${run_options[@]}"
expect 'vfu records central --off ' "${run_options[@]}"
expect 'vfu records central -' --off "${run_options[@]}"
expect 'vfu records status -' "${run_options[@]}"
expect 'vfu records send --' --simulator --verbose

# The report: its period, its station, where from and its page, a file.
expect 'vfu report --' --since --until --station --central --html --simulator --verbose
expect 'vfu report --until '
expect 'vfu report --since 2026-12-14 --c' --central

# help: the name of a command, once, and no option.
expect 'vfu help ' list upgrade verify watch history records report help
expect 'vfu help u' upgrade
expect 'vfu help upgrade '
expect 'vfu help -'
expect 'vfu help h' history help

# ---------------------------------------------------------------- against vfu itself

# The options of "vfu --help": each line of its Options section that starts with one.
help_options()
{
    sed -n '/^Options:/,/^$/p' <<<"$1" | grep -E '^ +-' |
        grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,]*//'
}

# Does vfu take OPTION with COMMAND? Asked with the working folder and the records folder made
# impossible (TMPDIR and XDG_DATA_HOME name a file): a line vfu takes ends there with 1 before
# any unit is touched, a line it does not take ends with 64 (bad usage) first.
takes()
{
    local command=$1 option=$2 scratch=$3 rc
    local -a line=("$command")
    # upgrade and verify need units named; the option asked about may be how they are.
    case $command:$option in
    upgrade:--all | verify:--all | upgrade:-S | upgrade:--serial | verify:-S | verify:--serial) ;;
    upgrade:* | verify:*) line+=(--all) ;;
    # records needs an action; --off belongs to central.
    records:--off) line+=(central) ;;
    records:*) line+=(status) ;;
    # report needs its page.
    report:--html) ;;
    report:*) line+=(--html "$scratch/page.html") ;;
    esac
    line+=("$option")
    case $option in
    -S | --serial) line+=(4B31A0C2D9E7) ;;
    --jobs) line+=(2) ;;
    --since) line+=(2026-12-01) ;;
    --until) line+=(2026-12-02) ;;
    --html) line+=("$scratch/page.html") ;;
    --result) line+=(failed) ;;
    --operator | --station) line+=(someone) ;;
    esac
    # A runtime folder that is not private would make Qt ignore it. The history's records
    # cannot be kept below a file either.
    mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
    TMPDIR=$scratch/not-a-folder XDG_DATA_HOME=$scratch/not-a-folder XDG_RUNTIME_DIR=$scratch/run \
        timeout 30 "$vfu" "${line[@]}" >/dev/null 2>"$scratch/err"
    rc=$?
    case $rc in
    64) return 1 ;;
    1) return 0 ;;
    *)
        echo "vfu ${line[*]} ended with $rc, expected 1 or 64: $(cat "$scratch/err")" >&2
        return 2
        ;;
    esac
}

check_against_vfu()
{
    local help scratch command option offered in_completion verdict
    help=$("$vfu" --help) || { fail "vfu --help"; return; }
    scratch=$(mktemp -d)
    touch "$scratch/not-a-folder"

    local -a commands options
    mapfile -t commands < <(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
    mapfile -t options < <(help_options "$help")
    ((${#commands[@]} >= 1 && ${#options[@]} >= 1)) ||
        { fail "no commands or options found in vfu --help"; rm -rf "$scratch"; return; }
    if [[ $(complete_line 'vfu ') == "$(printf '%s\n' "${commands[@]}" | LC_ALL=C sort | paste -sd ' ')" ]]; then
        pass "'vfu ' offers the commands of vfu --help (${commands[*]})"
    else
        fail "'vfu ' offers [$(complete_line 'vfu ')], vfu --help names [${commands[*]}]"
    fi
    for option in $(complete_line 'vfu -'); do
        if grep -qxe "$option" <<<"$(printf '%s\n' "${options[@]}")"; then
            pass "$option, offered before a command, is in vfu --help"
        else
            fail "$option, offered before a command, is not in vfu --help"
        fi
    done

    for command in "${commands[@]}"; do
        offered=" $(complete_line "vfu $command -") "
        for option in "${options[@]}"; do
            # These two end vfu whatever the command: no question for the parser.
            [[ $option == -h || $option == --help || $option == --version ]] && continue
            [[ $offered == *" $option "* ]] && in_completion=1 || in_completion=0
            takes "$command" "$option" "$scratch"
            verdict=$?
            if ((verdict == 2)); then
                fail "could not ask vfu about $command $option"
            elif ((verdict == 0 && in_completion == 1)); then
                pass "$command takes $option and it is offered"
            elif ((verdict == 1 && in_completion == 0)); then
                pass "$command does not take $option and it is not offered"
            elif ((verdict == 0)); then
                fail "vfu $command takes $option, but 'vfu $command -' does not offer it"
            else
                fail "'vfu $command -' offers $option, but vfu $command refuses it"
            fi
        done
    done
    rm -rf "$scratch"
}

if [[ -n $vfu ]]; then
    check_against_vfu
else
    echo "skipped: no vfu given, so the options were not compared with its parser"
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
