# The unit tests that run longest, each with a COST: the seconds it took
# alone in its slowest build (AddressSanitizer or ThreadSanitizer), measured
# on an idle machine; only their order matters.  A ctest that has no times
# of its own yet (a fresh clone's) starts them first instead of leaving one
# to run alone at the end of a stage: under ThreadSanitizer the whole-flash
# programming test alone takes longer than most of that stage's others
# together on two cores.  duo_test includes this file in every test folder
# after the folder's discovered tests; a name the folder does not hold is
# passed over.  The end-to-end tests carry theirs in duo_e2e_test, above
# these.
set_tests_properties(ScreenLayout.EveryGateCtrlScreenAKeyOpensFitsItsTexts PROPERTIES COST 93)
set_tests_properties(ScreenLayout.EveryFullTraceScreenAKeyOpensFitsItsTexts PROPERTIES COST 80)
set_tests_properties(ScreenLayout.EveryScreenAKeyOpensFitsItsTexts PROPERTIES COST 67)
set_tests_properties(ConfigFlashTest.ProgrammingCases PROPERTIES COST 45)
set_tests_properties(PathService.CwSettlingFollowsTheTimeConstant PROPERTIES COST 33)
set_tests_properties(AcquisitionSetupTest.ConnectingAWexelHeadMeasuresTheGainRatio PROPERTIES COST 30)
set_tests_properties(DorritQuickCalTest.AtNormalSpeedTheThirtiethPeriodRecalibratesThePathGain
                     DorritQuickCalTest.AtDoubleSpeedNoQuickCalibrationIsAsked PROPERTIES COST 28)
set_tests_properties(AcquisitionSetupTest.ConnectingADorritHeadZeroesAndCalibrates
                     ScreenLayout.EveryCcdfScreenAKeyOpensFitsItsTexts PROPERTIES COST 26)
set_tests_properties(AcquisitionSetupTest.RegeneratedV2PDataIsLoaded PROPERTIES COST 23)
set_tests_properties(HttpServer.StaysBoundedUnderHostileClients PROPERTIES COST 22)
set_tests_properties(DorritConnectionTest.PluggingTheHeadZeroesAndCalibratesItAndEndsInPeakMode PROPERTIES COST 21)
set_tests_properties(PulseSearchTest.NoPulseWithinTenWaitsIsNoPulse PROPERTIES COST 19)
set_tests_properties(ChannelTaskTest.ZeroAndCalStopsThePeakAcquisitionOfTheOtherChannel PROPERTIES COST 16)
set_tests_properties(LanServers.AHalfClosedClientGetsEveryAnswer PROPERTIES COST 14)
set_tests_properties(BatteryAccessTest.EveryEndOfAConnectionZeroOrCalibrationGivesTheAccessBack
                     AcquisitionSetupTest.DorritPeakSetUpCorrectsInTheFpga
                     StartupTest.MemoryErasedAtPowerUpResetsTheWindowSettings
                     SensorEepromAccessTest.TheChipTestFindsAStuckByteAndRestoresTheRest PROPERTIES COST 13)
set_tests_properties(Grammar65x.StackOverflowEndsTheParseWithTwo PROPERTIES COST 12)
set_tests_properties(ZeroCalTest.FailuresStoreNothingAndShowTheirError
                     AcquisitionSetupTest.WexelPeakSetUpLoadsTheBoardAndChoosesTheRange
                     UsbHostileTest.RandomTrafficLeavesThePortWorking
                     Tmc488ExchangeTest.HostileTrafficThenADeviceClearAndTheNextExchangeAnswers PROPERTIES COST 10)
