/* MuPDF's font code includes HarfBuzz's headers but shapes text only for
   its HTML engine, which the converter leaves out: nothing from here is used. */
