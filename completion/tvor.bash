# bash completion for tvor: options; SOURCE completes .TAL files, LABEL the
# FILE labels the source declares (tvor SOURCE --labels), INPUT and OUTPUT
# .DAT files, --mapping= .MAP files, --backup= and --restore= folders. The owner
# ID slot is never completed.

_tvor_files() {  # _tvor_files EXT WORD: files with the extension (any case), and folders
  local ext=$1 cur=$2
  local IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$cur"))
  COMPREPLY+=($(compgen -f -- "$cur" | grep -i -- "\.$ext\$"))
}

_tvor_labels() {  # _tvor_labels SOURCE WORD
  local source=$1 cur=$2
  [ -n "$source" ] || return
  local IFS=$'\n'
  COMPREPLY+=($(compgen -W "$(tvor "$source" --labels 2>/dev/null)" -- "${cur^^}"))
}

_tvor() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  # --map takes an entry (NEW=OLD), which is not completed; --mapping= a file.
  [[ ${COMP_WORDS[COMP_CWORD - 1]} == --map ]] && return
  if [[ $cur == --mapping=* ]]; then
    compopt -o filenames 2>/dev/null
    _tvor_files map "${cur#--mapping=}"
    COMPREPLY=("${COMPREPLY[@]/#/--mapping=}")
    return
  fi
  # The backup folder of --backup=DIR and --restore=DIR: folders (also where
  # bash has split the word at "=").
  local before=""
  ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]] && before=${COMP_WORDS[COMP_CWORD - 2]}
  if [[ $cur == --backup=* || $cur == --restore=* || $before == --backup || $before == --restore ]]; then
    local IFS=$'\n' folder=$cur prefix=""
    [[ $cur == --*=* ]] && { folder=${cur#*=}; prefix=${cur%%=*}=; }
    compopt -o filenames -o nospace 2>/dev/null
    COMPREPLY=($(compgen -d -- "$folder"))
    COMPREPLY=("${COMPREPLY[@]/%//}")
    [ -n "$prefix" ] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    return
  fi
  if [[ $cur == --* ]]; then
    COMPREPLY=($(compgen -W "--plan --json --report= --progress --labels --map --mapping= --all --create --jobs= --backup= --restore= --force --help --version --" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  # The slots filled so far, by key or by position (options and switches apart).
  local source="" slot=0 i word after_dashes=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((after_dashes == 0)); then
      [[ $word == -- ]] && { after_dashes=1; continue; }
      [[ $word == --map ]] && { i=$((i + 1)); continue; }
      [[ $word == --* || $word == /* || $word == -h || $word == -\? ]] && continue
    fi
    case ${word^^} in
      S=*) source=${word#*=}; continue ;;
      L=*|I=*|O=*|P=*) continue ;;
    esac
    slot=$((slot + 1))
    ((slot == 1)) && source=$word
  done
  case ${cur^^} in
    S=*) compopt -o filenames 2>/dev/null; _tvor_files tal "${cur#*=}"; COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}"); return ;;
    L=*) _tvor_labels "$source" "${cur#*=}"; COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}"); return ;;
    I=*|O=*) compopt -o filenames 2>/dev/null; _tvor_files dat "${cur#*=}"; COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}"); return ;;
  esac
  case $((slot + 1)) in
    1) compopt -o filenames 2>/dev/null; _tvor_files tal "$cur" ;;
    2) _tvor_labels "$source" "$cur" ;;
    3|4) compopt -o filenames 2>/dev/null; _tvor_files dat "$cur" ;;
  esac
}
complete -F _tvor tvor
