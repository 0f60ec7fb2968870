# bash completion for zandrel: commands, options, and for "run" the device and test names that
# the component identifies on this machine. Needs nothing of the bash-completion package.

# The device names (no argument) or the test names of one device, from "zandrel --xml id"
# (with --classic when the line has it: the devices "run" then takes).
_zandrel_names() {
    local program=$1 library=$2 classic=$3 device=$4
    local -a command=("$program")
    [[ -n $library ]] && command+=(--library "$library")
    [[ -n $classic ]] && command+=(--classic)
    # No --state: completing must not restore or rewrite a state file.
    "${command[@]}" --xml id 2>/dev/null </dev/null | awk -v want="$device" '
        BEGIN { RS = "<" }
        function name(element) {
            if (match(element, / name="[^"]*"/)) return substr(element, RSTART + 7, RLENGTH - 8)
            return ""
        }
        /^device / { current = name($0); if (want == "") print current }
        /^test / { if (want != "" && current == want) print name($0) }'
}

_zandrel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--retries --loop --record --super-led --classic --all --answer --state --xml --debug --library --locale-dir --help --version"
    local commands="catalog id devices version run send"
    COMPREPLY=()

    case $prev in
        --retries | --loop | --record | --answer) return ;;
        --state | --library) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --locale-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The command and its operands so far, skipping options and their values.
    local library= classic= command= i word
    local -a operands=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --retries | --loop | --record | --answer | --state | --locale-dir) ((i++)) ;;
            --library) library=${COMP_WORDS[i + 1]}; ((i++)) ;;
            --classic) classic=1 ;;
            --*=* | -*) ;;
            *) if [[ -z $command ]]; then command=$word; else operands+=("$word"); fi ;;
        esac
    done

    case $command in
        "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        run)
            case ${#operands[@]} in
                0) COMPREPLY=($(compgen -W "$(_zandrel_names "${COMP_WORDS[0]}" "$library" "$classic")" -- "$cur")) ;;
                1) COMPREPLY=($(compgen -W "$(_zandrel_names "${COMP_WORDS[0]}" "$library" "$classic" "${operands[0]}")" -- "$cur")) ;;
            esac
            ;;
    esac
}
complete -F _zandrel zandrel
