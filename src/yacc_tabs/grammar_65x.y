%{
// The 652/653 grammar: a program is one or more commands (no separators
// needed between them); each command calls its action routine.
#include <cstdint>

#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/lexicon_65x.h"

// The parser's own messages as the error output has always shown them.
static const char* parserMessage(const char* text) {
    if (__builtin_strcmp(text, "syntax error") == 0) return "parse error";
    if (__builtin_strcmp(text, "memory exhausted") == 0) return "parser stack overflow";
    return text;
}
#define YY_(text) parserMessage(text)
%}

%define api.prefix {yy65x}
%define parse.error simple

%union {
    double f;
    int32_t i;
    char c;
    char* p;
}

%code provides {
void yy65xerror(const char* text);
int yy65xlex();
}

%token T_STB T_AD T_AE T_AP T_AR T_BD T_BE T_BP T_BR T_CS T_CLEN
%token T_TR0 T_TR1 T_TR2 T_TR3 T_DD T_DE T_EN T_ID T_FA T_FH T_FR
%token T_LG T_LN T_LM0 T_LM1 T_LP1 T_LP2 T_DISPLAY_OFFSET
%token T_PR T_RA T_RH T_RV T_SM T_TALK T_ZE T_SEPARATOR
%token T_LANG_SCPI T_LANG_QUERY T_MEMORY_QUERY T_DA T_DUAL T_SING T_STRAY
%token T_Q1 T_Q2 T_Q3 T_Q4 T_D0 T_D1 T_R0 T_R1 T_R2 T_R3
%token <f> T_CAL_VALUE T_CAL_FACTOR T_LOW_LIMIT T_HIGH_LIMIT T_OFFSET
%token <f> T_PERCENT T_FREQUENCY T_NUMBER
%token <i> T_TRIGGER T_FILTER T_SPEED T_GROUP_TRIGGER T_OSCILLATOR T_RELATIVE
%token <i> T_RECALL T_STORE T_RANGE T_SRE
%token <c> T_MASK
%token <p> T_LEARN_RECORD

%%

// Right-recursive: the stack holds the commands still open, so a message
// can overflow it (result 2).
program
    : command
    | command program
    ;

command
    : T_CLEN                      { F04_653(); }
    | T_CAL_VALUE T_EN            { F01_653($1); }
    | T_CAL_FACTOR T_EN           { F02_653($1); }
    | T_FR T_FREQUENCY            { F09_653($2); }
    | T_LN                        { F11_653(); }
    | T_LG                        { F12_653(); }
    | T_DE                        { F62_653(); }
    | T_DD                        { F63_653(); }
    | T_FA                        { F35_653(); }
    | T_FH                        { F37_653(); }
    | T_FILTER T_EN               { F36_653($1); }
    | T_ID                        { F08_653(); }
    | T_PR                        { preset_653(); }
    | T_LANG_QUERY                { F32_653(); }
    | T_LANG_SCPI                 { F33_653(); }
    | T_MEMORY_QUERY              { diag_memory_show_q_653(); }
    | T_LP1                       { F51_653(); }
    | T_LP2                       { F52_653(); }
    | T_LEARN_RECORD              { F53_653($1); }
    | T_LM0                       { F45_653(); }
    | T_LM1                       { F46_653(); }
    | T_LOW_LIMIT T_EN            { F47_653($1); }
    | T_HIGH_LIMIT T_EN           { F48_653($1); }
    | T_AP                        { meas_A(); }
    | T_BP                        { meas_B(); }
    | T_AR                        { meas_A_over_B(); }
    | T_BR                        { meas_B_over_A(); }
    | T_AD                        { meas_A_minus_B(); }
    | T_BD                        { meas_B_minus_A(); }
    | T_AE                        { set_A_parameters(); }
    | T_BE                        { set_B_parameters(); }
    | T_OFFSET T_EN               { F41_653($1); }
    | T_DISPLAY_OFFSET            { F42_653(); }
    | T_OSCILLATOR                { F13_653($1); }
    | T_RA                        { setAutoRange_653(); }
    | T_RH                        { setRangeHold_653(); }
    | T_RANGE T_EN                { F31_653($1); }
    | T_RELATIVE                  { F44_653($1); }
    | T_STORE T_EN                { F54_653($1); }
    | T_RECALL T_EN               { F55_653($1); }
    | T_DA                        { F58_653(); }
    | T_EN                        { enterX(); }
    | T_SPEED                     { sensor_speed_653($1); }
    | T_SM                        { F14_653(); }
    | T_CS                        { F17_653(); }
    | T_SRE                       { F18_653($1); }
    | T_MASK                      { F28_653($1); }
    | T_STB                       { F22_653(); }
    | T_RV                        { F29_653(); }
    | T_TR0                       { triggerMode_65x(0); }
    | T_TR1                       { triggerMode_65x(1); }
    | T_TR2                       { triggerMode_65x(2); }
    | T_TR3                       { triggerMode_65x(3); }
    | T_TRIGGER                   { triggerMode_65x(4); }
    | T_GROUP_TRIGGER             { F30_653($1); }
    | T_SING                      { set_one_window(); }
    | T_DUAL                      { set_two_windows(); }
    | T_ZE                        { F05_653(); }
    | T_TALK                      { fetch_result_653(); }
    | T_SEPARATOR                 { F34_653(); }
    | T_NUMBER                    { cmd_error_65x(pram_syn); }
    | T_STRAY                     { cmd_error_65x(syntax); }
    | T_Q4                        { diag_idn(); }
    | T_Q1                        { diag_serv_sen1_type(); }
    | T_Q2                        { diag_serv_sen2_type(); }
    | T_Q3                        { diag_hw_host_reboot(); }
    | T_D1                        { diag_d1(); }
    | T_D0                        { diag_d0(); }
    | T_R0                        { diag_out_rec1_lim_auto_on(); }
    | T_R1                        { diag_out_rec1_lim_auto_off(); }
    | T_R2                        { diag_out_rec2_lim_auto_on(); }
    | T_R3                        { diag_out_rec2_lim_auto_off(); }
    | error                       { yyclearin; yyerrok; syntax_error_653(); }
    ;

%%
