# bash completion for mdstation, mdreport, mdsim and mdcollect.

# Month files (JAN2027.DAT, in any letter case) and directories; with a
# second word the files of that extension (the event files' EVT).
_mdstation_month_files() {
  local IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$1"))
  COMPREPLY+=($(compgen -f -X "!*.${2:-[Dd][Aa][Tt]}" -- "$1"))
}

_mdstation_devices() {
  local IFS=$'\n'
  COMPREPLY+=($(compgen -f -- "${1:-/dev/tty}" | command grep -E '^/dev/(tty(S|USB|ACM)[0-9]|serial/)'))
  [[ $1 == /dev/serial* ]] && COMPREPLY+=($(compgen -f -- "$1"))
}

_mdstation() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --mqtt)
      COMPREPLY=($(compgen -W 'mqtt:// mqtts://' -- "$cur"))
      compopt -o nospace 2>/dev/null
      return ;;
    --mqtt-auth | --mqtt-ca | --restore-journal)
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
  esac
  COMPREPLY=()
  if [[ $cur == /* ]]; then
    _mdstation_devices "$cur"
    return
  fi
  local options='--headless --help --version --restore-journal'
  mdstation --help 2>/dev/null | command grep -q -- '--mqtt' &&
    options+=' --mqtt --mqtt-auth --mqtt-ca'
  COMPREPLY=($(compgen -W "1 2 3 4 0 KAV $options" -- "$cur"))
  # The saver's word, escaped so that the shell does not expand it.
  [[ -z $cur || $cur == '\' ]] && COMPREPLY+=('\*')
}

_mdreport() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'csv json summary html whatif events --help --version' -- "$cur"))
    return
  fi
  case $prev in
    --limit-vt | --limit-nt | --price | --limit) return ;;
    --regulator-clock)
      COMPREPLY=($(compgen -W 'local standard' -- "$cur"))
      return ;;
  esac
  local options='--utc --regulator-clock'
  case ${COMP_WORDS[1]} in
    summary) options+=' --json --csv' ;;
    html) options+=' --limit-vt --limit-nt --price' ;;
    whatif) options+=' --limit --price --csv --json' ;;
    events) options='--utc --all --csv --json' ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ ${COMP_WORDS[1]} == events ]]; then
    _mdstation_month_files "$cur" '[Ee][Vv][Tt]'
  else
    _mdstation_month_files "$cur"
  fi
}

_mdsim() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --device)
      _mdstation_devices "$cur"
      return ;;
    --dump-dir)
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --clock)
      COMPREPLY=($(compgen -W 'local standard' -- "$cur"))
      return ;;
    --rate | --start | --delay | --keep-days | --limits | --channel-flags | --id-text | --seed | \
      --drop | --garble | --refuse | --badlen | --silence-at | --silence) return ;;
  esac
  COMPREPLY=($(compgen -W '--device --rate --start --delay --keep-days --limits --channel-flags
    --id-text --seed --drop --garble --refuse --badlen --silence-at --silence --dump-dir
    --clock --verbose --help --version' -- "$cur"))
}

_mdcollect() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ ${COMP_WORDS[1]} == import ]] && ((COMP_CWORD > 1)); then
    # The station's name is the user's to give.
    [[ $prev == --station ]] && return
    if [[ $prev == --regulator-clock ]]; then
      COMPREPLY=($(compgen -W 'local standard' -- "$cur"))
      return
    fi
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--station --regulator-clock' -- "$cur"))
    else
      _mdstation_month_files "$cur"
    fi
    return
  fi
  case $prev in
    --client-id | --since) return ;;
    --mqtt-auth | --mqtt-ca)
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
  esac
  local words='--init --end-session --live-history --client-id --mqtt-auth --mqtt-ca --since --help --version'
  # import and gaps are words of their own only first.
  ((COMP_CWORD == 1)) && words+=' gaps import'
  COMPREPLY=($(compgen -W "$words mqtt:// mqtts://" -- "$cur"))
  # A URL goes on with the broker's host.
  [[ ${COMPREPLY[0]} == mqtt* ]] && compopt -o nospace 2>/dev/null
}

complete -F _mdstation mdstation
complete -F _mdreport mdreport
complete -F _mdsim mdsim
complete -F _mdcollect mdcollect
