# bash completion for quadshow, lostool and vgascript.
# Each program writes the table of its options when QUADSHOW_COMPLETION_TABLE is set (a line
# an option name: its scope, the name, what follows it), so the completion is always that of
# the program installed, new options and their values included.

_quadshow() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # --name=value: bash makes "=" a word of its own.
  if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
  local table
  table=$(QUADSHOW_COMPLETION_TABLE=1 "${COMP_WORDS[0]}" 2>/dev/null) || return
  # The command given, for a program that has commands.
  local scope=- w
  for ((w = 1; w < COMP_CWORD; w++)); do
    if grep -qxF -- "- ${COMP_WORDS[w]} command" <<<"$table"; then
      scope=${COMP_WORDS[w]}
      break
    fi
  done
  # The rows that hold here: the command's own, or the program's before a command.
  local rows
  rows=$(awk -v s="$scope" '$3 != "command" && $1 == s' <<<"$table")
  local what=""
  if [[ $prev == -* ]]; then
    what=$(awk -v n="$prev" '$2 == n { sub(/^[^ ]+ [^ ]+ /, ""); print; exit }' <<<"$rows")
  elif [[ $cur != -* ]]; then
    if [[ $scope == - ]] && grep -q ' command$' <<<"$table"; then
      what="one $(awk '$3 == "command" { printf "%s ", $2 }' <<<"$table")"
    else
      what=$(awk -v s="$scope" '$1 == s && $2 == "@" { print $3; exit }' <<<"$table")
    fi
  fi
  case $what in
    one\ *) COMPREPLY=($(compgen -W "${what#one }" -- "$cur")) ;;
    file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
    dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
    text) COMPREPLY=() ;;
    *) COMPREPLY=($(compgen -W "$(awk '$2 != "@" { print $2 }' <<<"$rows")" -- "$cur")) ;;
  esac
}

complete -F _quadshow quadshow lostool vgascript
