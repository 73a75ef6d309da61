? "never shown"
