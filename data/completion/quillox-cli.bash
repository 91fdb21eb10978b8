# bash completion for quillox-cli, installed as
# /usr/share/bash-completion/completions/quillox-cli. Needs nothing of the
# bash-completion package's own helpers.

_quillox_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --start-file | --config | --signature)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --charset)
            mapfile -t COMPREPLY < <(compgen -W 'keep utf-8 windows-1252' -- "$cur")
            return
            ;;
        -j | --jobs)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--start-file --default-start --no-reformat --no-recurse
            --no-signature --config --signature --charset -j --jobs --list -q --quiet -h --help
            --version ' -- "$cur")
    else
        # SOURCE is a folder or one page, OUTPUT a file: names of either.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _quillox_cli quillox-cli
