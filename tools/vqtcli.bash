# bash completion for vqtcli: commands, their options, and the words they take.
_vqtcli() {
  local cur prev command="" i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="input output board email sms query send reboot watch"
  local global="--socket --record --replace-recording --json --help --version"

  # The command is the first word that is neither an option nor the value of --socket or
  # --record.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --socket|--record) ((i++)) ;;
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  case $prev in
    --socket|--record) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --to|--subject|--text|--modem|--wait|--interval|--count) COMPREPLY=(); return ;;
  esac

  local options
  case $command in
    "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
    email) options="--to --subject --text" ;;
    sms) options="--to --modem --text" ;;
    reboot) options="--wait" ;;
    watch) options="--interval --count" ;;
    *) options="" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --socket --json --help" -- "$cur"))
    return
  fi
  # output NAME STATE: the state words after the name.
  if [[ $command == output ]]; then
    local words=0
    for ((i = i + 1; i < COMP_CWORD; i++)); do [[ ${COMP_WORDS[i]} == -* ]] || ((words++)); done
    if ((words == 1)); then
      COMPREPLY=($(compgen -W "open close toggle" -- "$cur"))
      return
    fi
  fi
  COMPREPLY=()
}
complete -F _vqtcli vqtcli
