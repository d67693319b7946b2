# bash completion for quadshow, lostool and vgascript.
# Option names come from the program's own --help, so they are never out of date.

_quadshow_options() {
  "$1" "${@:2}" --help 2>/dev/null |
    sed -n 's/^ \{1,\}\(-[A-Za-z0-9],\)\{0,1\}\(--[A-Za-z0-9][A-Za-z0-9-]*\).*/\2/p; s/^ \{1,\}\(-[A-Za-z0-9]\) .*/\1/p'
}

_quadshow() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --dir | --dump) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --trace | --record | --audio | --save-keys | --replay | --pictures) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --frontend) COMPREPLY=($(compgen -W "auto window terminal headless" -- "$cur")); return ;;
    --machine) COMPREPLY=($(compgen -W "486 pentium fast" -- "$cur")); return ;;
    --speaker-filter) COMPREPLY=($(compgen -W "on off" -- "$cur")); return ;;
    --scaling) COMPREPLY=($(compgen -W "auto integer sharp" -- "$cur")); return ;;
    --look) COMPREPLY=($(compgen -W "plain crt" -- "$cur")); return ;;
    --time | --seed | --open | --close | --keys | --until | --start-at | --scale) return ;;
  esac
  COMPREPLY=($(compgen -W "$(_quadshow_options "${COMP_WORDS[0]}")" -- "$cur"))
}

_lostool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="render info encode check make-set" command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in render | info | encode | check | make-set) command=${COMP_WORDS[i]}; break ;; esac
  done
  case $prev in
    --format) COMPREPLY=($(compgen -W "pcx text" -- "$cur")); return ;;
    --resize) COMPREPLY=($(compgen -W "fit fill stretch" -- "$cur")); return ;;
    --pixel-aspect) COMPREPLY=($(compgen -W "display square" -- "$cur")); return ;;
    --at) return ;;
    -o | --palette-from | --others) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$(_quadshow_options "${COMP_WORDS[0]}")" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_quadshow_options "${COMP_WORDS[0]}" "$command")" -- "$cur"))
  elif [[ $command == check ]]; then
    COMPREPLY=($(compgen -d -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

_vgascript() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --machine) COMPREPLY=($(compgen -W "486 pentium fast" -- "$cur")); return ;;
    -o) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_quadshow_options "${COMP_WORDS[0]}")" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _quadshow quadshow
complete -F _lostool lostool
complete -F _vgascript vgascript
