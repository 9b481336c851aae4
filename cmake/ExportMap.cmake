# The linker version script: the public C functions and the public classes, nothing else.
# Hidden visibility alone does not hide standard-library template instantiations; this does.
# Names added after the first release go into a node of their own, so that a host built
# against them asks the dynamic linker for that version; the names of older nodes never
# change.
set(VQTCLI_PUBLIC_CLASSES
  InitialisationFailureException NotInitialisedExcpetion CommandFailureException
  InvalidNameException InvalidInputStateException InvalidOutputStateException
  InvalidRecipientException
  CommandSender CliCommandSender VQTCliCommandSender
  CliCommander VQTCliCommander VQTCliCliCommander
  StringSplitter CardInfoProvider
  InputReader VQTInputReader VQTCliInputReader InputInfo
  OutputState OutputSetter VQTOutputSetter VQTCliOutputSetter
  Rebooter VQTRebooter VQTCliRebooter
  Message EmailMessage SMSMessage
  EmailMessageSender VQTEmailMessageSender VQTCliEmailMessageSender
  SMSMessageSender VQTSMSMessageSender VQTCliSMSMessageSender
  Factory VQTCliFactory)
set(_vqtcli_cxx "")
foreach(_class IN LISTS VQTCLI_PUBLIC_CLASSES)
  string(APPEND _vqtcli_cxx
    "      ${_class}::*;\n"
    "      \"vtable for ${_class}\";\n"
    "      \"typeinfo for ${_class}\";\n"
    "      \"typeinfo name for ${_class}\";\n")
endforeach()
# Members added to a class whose pattern an older node holds are named whole, as the compiler
# writes them out (std::string is std::__cxx11::basic_string<...>): the linkers give a name
# listed exactly precedence over any pattern, so these go into their own node.
set(_vqtcli_1_2_board_type_of
  "CliFailure::boardTypeOf[abi:cxx11](std::__exception_ptr::exception_ptr const&)")
set(VQTCLI_EXPORT_MAP ${PROJECT_BINARY_DIR}/vqtcli.map)
file(WRITE ${VQTCLI_EXPORT_MAP}.in
"VQTCLI_1.0 {
  global:
    k7_cli_*;
    safefree;
    extern \"C++\" {
${_vqtcli_cxx}    };
  local:
    *;
};

VQTCLI_1.1 {
  global:
    extern \"C++\" {
      CliFailure::*;
    };
} VQTCLI_1.0;

VQTCLI_1.2 {
  global:
    extern \"C++\" {
      InputPoller::*;
      getCliSocketPath*;
      isOneLineText*;
      isValidInputName*;
      isValidOutputName*;
      splitRecipients*;
      tryToLookUpCard*;
      tryToReadInput*;
      \"${_vqtcli_1_2_board_type_of}\";
    };
} VQTCLI_1.1;
")
configure_file(${VQTCLI_EXPORT_MAP}.in ${VQTCLI_EXPORT_MAP} COPYONLY)
