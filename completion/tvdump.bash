# bash completion for tvdump: its options and .DAT files.
_tvdump() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--json --verify --header --records= --version --help" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$cur"))
  COMPREPLY+=($(compgen -f -- "$cur" | grep -i -- '\.dat$'))
}
complete -F _tvdump tvdump
