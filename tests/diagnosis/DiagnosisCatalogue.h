#pragma once
// The one catalogue of the diagnosis suite, installed before the first test that needs it.
#include "support/TestCatalogue.h"

inline bool InstallDiagnosisCatalogue() {
  static const bool installed = InstallTestCatalogue(
      "zandrel-diagnosis-tests", {{"Cable loose", "Kabel lose"},
                                  {"Check it", "Pruefen"},
                                  {"Now", "Jetzt"},
                                  // Not a format for printf: it must come out literally.
                                  {"Device Diagnosis for %s", "Diagnose %n fuer %s (100%)"}});
  return installed;
}
